/*
 * ReadRootComponent buffers the rest of the stream, checks the signature and drives a recursive
 * descent. ReadComponent reads one record's prefix, names, properties and child records,
 * ReadProperty resolves a dotted property name to a TPropInfo, and ReadValueInto converts the
 * tagged value to what the property kind accepts. References to components are queued as fixups
 * and set only after every record is read; on success each component read then leaves the loading
 * state and gets Loaded in the order read. The loaded list and fixup list are shared state that
 * the TWatcher trims when a component read is freed, and FDepth bounds every nested reading.
 */
#include "TReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "FilerErrors.h"
#include "GraphicsTypes.h"
#include "TComponent.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"

namespace {

// Deepest nesting allowed for component records, lists and collections counted together;
// CheckDepth throws once FDepth reaches 65.
constexpr int MaxDepth = 64;

// Names, identifiers and references are matched ignoring case byte by byte; the cast to unsigned
// char keeps toupper defined for bytes above 127.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// An 80-bit extended value to a double.
double ExtendedToDouble(const unsigned char* b) {
  // Bytes 0 to 7 hold the 64-bit mantissa little-endian with its integer bit explicit; byte 9's
  // top bit is the sign and the remaining 15 bits of bytes 8 and 9 the exponent.
  uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | b[i];
  const int exponent = ((b[9] & 0x7F) << 8) | b[8];
  const bool negative = (b[9] & 0x80) != 0;
  if (exponent == 0 && mantissa == 0) return negative ? -0.0 : 0.0;
  // The bias 16383 plus 63 fraction bits scale the mantissa: 1.0 is stored as mantissa 2^63 with
  // exponent 16383, and ldexp(2^63, -63) gives 1.
  const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return negative ? -value : value;
}

}  // namespace

// Watches the components read: one freed while the stream is read (a menu
// item or a control goes with the component that holds it when a damaged
// record's component is freed) tells the reader, which forgets it instead
// of writing into it later.
class TReader::TWatcher : public TComponent {
public:
  // Created without an owner; it serves only as the target of the free notifications set up in
  // AddLoaded.
  explicit TWatcher(TReader& reader) : TComponent(nullptr), FReader(reader) {}

protected:
  // A watched component being freed arrives here as opRemove.
  void Notification(TComponent* component, TOperation operation) override {
    if (operation == TOperation::opRemove) FReader.Forget(component);
  }

private:
  TReader& FReader;
};

TReader::TReader(TStream& stream) : FStream(stream), FWatcher(std::make_unique<TWatcher>(*this)) {}

// The body runs before FWatcher is destroyed, so components still in the loaded list stop
// notifying before the watcher goes.
TReader::~TReader() { StopWatching(); }

void TReader::AddLoaded(TComponent* component) {
  // Two records with the same name reach the same component; it is listed and watched once.
  if (IsLoaded(component)) return;
  FLoaded.push_back(component);
  FWatcher->FreeNotification(component);
}

bool TReader::IsLoaded(TComponent* component) const {
  return std::find(FLoaded.begin(), FLoaded.end(), component) != FLoaded.end();
}

void TReader::StopWatching() {
  for (TComponent* component : FLoaded) FWatcher->RemoveFreeNotification(component);
  FLoaded.clear();
}

// Its fixups go too, so the end-of-read pass never sets a reference held by a freed component, and
// FReading is cleared so no later fixup is recorded against it.
void TReader::Forget(TComponent* component) {
  FLoaded.erase(std::remove(FLoaded.begin(), FLoaded.end(), component), FLoaded.end());
  FFixups.erase(std::remove_if(FFixups.begin(), FFixups.end(), [&](const TFixup& f) { return f.Component == component; }),
                FFixups.end());
  if (FReading == component) FReading = nullptr;
}

void TReader::Error(const std::string& message) const { throw EReadError(message); }

void TReader::InvalidValue(const std::string& path) const {
  Error("Error reading " + path + ": Invalid property value");
}

uint8_t TReader::ReadByte() {
  uint8_t b = 0;
  // A short stream becomes EReadError instead of a silent zero.
  if (!FIn.ReadUInt8(b)) Error("Stream read error: the component stream ends too early");
  return b;
}

TValueType TReader::ReadValue() {
  const uint8_t b = ReadByte();
  // Bytes above vaDouble's value are rejected before the cast.
  if (b > static_cast<uint8_t>(TValueType::vaDouble)) Error("Invalid stream format: unknown value type " + std::to_string(b));
  return static_cast<TValueType>(b);
}

TValueType TReader::NextValue() {
  // Peeks: the tag is read, which still throws on a bad byte, then the cursor goes back where it
  // was.
  const size_t at = FIn.Position();
  const TValueType type = ReadValue();
  Unread(at);
  return type;
}

void TReader::Unread(size_t position) {
  if (!FIn.Seek(position)) Error("Stream read error: the component stream ends too early");
}

std::string TReader::ReadBytes(int64_t count) {
  // The count is checked against the bytes left before reading, so a damaged length fails as
  // EReadError.
  std::string bytes;
  if (!FIn.FitsCount(count, 1) || !FIn.ReadString(bytes, static_cast<size_t>(count)))
    Error("Invalid stream format: a length runs past the end of the stream");
  return bytes;
}

int32_t TReader::ReadInt32() {
  int32_t value = 0;
  if (!FIn.ReadInt32(value)) Error("Invalid stream format: a length runs past the end of the stream");
  return value;
}

std::string TReader::ReadShortString() {
  // One length byte allows 0 to 255 bytes; an empty result is also what ends a set's element list.
  const uint8_t length = ReadByte();
  return ReadBytes(length);
}

bool TReader::IsInteger(TValueType t) const {
  return t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32 || t == TValueType::vaInt64;
}

bool TReader::IsText(TValueType t) const {
  return t == TValueType::vaString || t == TValueType::vaLString || t == TValueType::vaWString ||
         t == TValueType::vaUTF8String;
}

int64_t TReader::ReadIntegerOf(TValueType type) {
  switch (type) {
    // Each width is sign-extended: a vaInt8 byte 0xFF gives -1.
    case TValueType::vaInt8: return static_cast<int8_t>(ReadByte());
    case TValueType::vaInt16: {
      int16_t v = 0;
      if (!FIn.ReadInt16(v)) Error("Invalid stream format: a length runs past the end of the stream");
      return v;
    }
    case TValueType::vaInt32: return ReadInt32();
    case TValueType::vaInt64: {
      int64_t v = 0;
      if (!FIn.ReadInt64(v)) Error("Invalid stream format: a length runs past the end of the stream");
      return v;
    }
    default: Error("Invalid stream format: an integer was expected");
  }
}

double TReader::ReadFloatOf(TValueType type) {
  switch (type) {
    case TValueType::vaExtended: {
      const std::string b = ReadBytes(10);
      return ExtendedToDouble(reinterpret_cast<const unsigned char*>(b.data()));
    }
    case TValueType::vaDouble:
    case TValueType::vaDate: {
      double v = 0;
      if (!FIn.ReadDouble(v)) Error("Invalid stream format: a length runs past the end of the stream");
      return v;
    }
    case TValueType::vaSingle: {
      float v = 0;
      if (!FIn.ReadFloat(v)) Error("Invalid stream format: a length runs past the end of the stream");
      return v;
    }
    case TValueType::vaCurrency: {
      int64_t v = 0;
      if (!FIn.ReadInt64(v)) Error("Invalid stream format: a length runs past the end of the stream");
      // Currency is a 64-bit integer in ten-thousandths: 12345 reads as 1.2345.
      return static_cast<double>(v) / 10000.0;
    }
    // Integer tags read as floats too, which ReadValueInto relies on for Float properties.
    default: return static_cast<double>(ReadIntegerOf(type));
  }
}

std::u16string TReader::ReadTextOf(TValueType type) {
  switch (type) {
    // Short and long strings are narrow text widened with AnsiToWide; vaUTF8String goes through
    // Utf8ToWide.
    case TValueType::vaString: return AnsiToWide(ReadShortString());
    case TValueType::vaLString: return AnsiToWide(ReadBytes(ReadInt32()));
    case TValueType::vaUTF8String: return Utf8ToWide(ReadBytes(ReadInt32()));
    case TValueType::vaWString: {
      const int32_t count = ReadInt32();
      // Two bytes per unit are checked against what is left before a string of count units is
      // allocated.
      if (!FIn.FitsCount(count, 2)) Error("Invalid stream format: a length runs past the end of the stream");
      std::u16string text(static_cast<size_t>(count), u'\0');
      for (char16_t& unit : text) {
        uint16_t value = 0;
        if (!FIn.ReadUInt16(value)) Error("Invalid stream format: a length runs past the end of the stream");
        unit = static_cast<char16_t>(value);
      }
      return text;
    }
    default: Error("Invalid stream format: a text was expected");
  }
}

void TReader::CheckDepth() {
  if (FDepth > MaxDepth) Error("Invalid stream format: components nested too deeply");
}

// Consumes one complete value of any type and discards it; the collection readers use it to pass
// over the integer that may precede an item.
void TReader::SkipValue() {
  const TValueType type = ReadValue();
  switch (type) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil: return;
    // A list is skipped value by value up to its vaNull, which is then consumed; nested lists
    // count toward the depth limit.
    case TValueType::vaList:
      ++FDepth;
      CheckDepth();
      while (NextValue() != TValueType::vaNull) SkipValue();
      ReadValue();
      --FDepth;
      return;
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64: ReadIntegerOf(type); return;
    case TValueType::vaExtended:
    case TValueType::vaDouble:
    case TValueType::vaDate:
    case TValueType::vaSingle:
    case TValueType::vaCurrency: ReadFloatOf(type); return;
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaWString:
    case TValueType::vaUTF8String: ReadTextOf(type); return;
    case TValueType::vaIdent: ReadShortString(); return;
    case TValueType::vaBinary: ReadBytes(ReadInt32()); return;
    case TValueType::vaSet:
      // A set is a run of short strings ended by an empty one.
      while (!ReadShortString().empty()) {
      }
      return;
    case TValueType::vaCollection:
      ++FDepth;
      CheckDepth();
      while (NextValue() != TValueType::vaNull) {
        // Mirrors ReadCollection: an optional integer, then a vaList of name and value pairs
        // ending in vaNull, repeated until the collection's own vaNull.
        if (IsInteger(NextValue())) SkipValue();
        if (ReadValue() != TValueType::vaList) Error("Invalid stream format: a collection item was expected");
        while (NextValue() != TValueType::vaNull) {
          ReadShortString();
          SkipValue();
        }
        ReadValue();
      }
      ReadValue();
      --FDepth;
      return;
  }
}

void TReader::ReadRootComponent(TComponent* root) {
  // The component stream is taken whole from the stream's position; the
  // stream's position ends behind what was read.
  const int64_t start = FStream.Position();
  // A negative position, or one past the end giving a negative size, is refused.
  const int64_t size = FStream.Size() - start;
  if (start < 0 || size < 0) Error("Stream read error: the component stream ends too early");
  // The whole rest of the stream is buffered so NextValue and Unread can seek back freely through
  // TByteReader.
  FBytes.resize(static_cast<size_t>(size));
  FStream.ReadBuffer(FBytes.data(), size);
  FIn = TByteReader(FBytes.data(), FBytes.size());
  // Runs on success and on any exception, leaving the stream just past the bytes consumed: start
  // 100 with 250 bytes read puts it at 350.
  struct TRewind {
    TStream& Stream;
    const TByteReader& In;
    int64_t Start;
    ~TRewind() { Stream.SetPosition(Start + static_cast<int64_t>(In.Position())); }
  } rewind{FStream, FIn, start};
  std::string signature;
  if (!FIn.ReadString(signature, 4) || std::memcmp(signature.data(), FilerSignature, 4) != 0)
    Error("Invalid stream format: the component stream does not begin with TPF0");
  // Leftovers of an earlier read on the same reader are dropped before this one begins.
  FRoot = root;
  FFixups.clear();
  StopWatching();
  // Declared after the rewind guard, so it runs first on exit: watching ends and fixups are
  // dropped whether reading finished or threw.
  struct TEnd {
    TReader& Reader;
    ~TEnd() {
      Reader.StopWatching();
      Reader.FFixups.clear();
    }
  } end{*this};
  try {
    // A null parent marks the root record.
    ReadComponent(nullptr);
    // Taken one at a time from the list: setting a reference may free a
    // component, whose fixups then leave the list.
    std::reverse(FFixups.begin(), FFixups.end());
    while (!FFixups.empty()) {
      // Copied out before use, since Forget may erase entries while SetComponent runs.
      const TFixup fixup = FFixups.back();
      FFixups.pop_back();
      // A name equal to the root's own refers to the root; any other is looked up through the
      // root's FindComponent.
      TComponent* target = SameName(fixup.Name, FRoot->Name()) ? FRoot : FRoot->FindComponent(fixup.Name);
      if (!target) Error("Error reading " + fixup.Path + ": unresolved reference to '" + fixup.Name + "'");
      if (!fixup.Prop->SetComponent(fixup.Instance, target)) InvalidValue(fixup.Path);
    }
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    for (TComponent* c : FLoaded) c->SetLoading(false);
    throw;
  }
  // Loading is switched off for every component before any Loaded runs, so each Loaded finds the
  // others out of the loading state.
  for (TComponent* c : FLoaded) c->SetLoading(false);
  // The same for Loaded: a component freed by another's Loaded leaves the
  // list before its turn.
  std::reverse(FLoaded.begin(), FLoaded.end());
  while (!FLoaded.empty()) {
    TComponent* c = FLoaded.back();
    FLoaded.pop_back();
    // Popped and unwatched before its Loaded, so freeing it later no longer reaches Forget.
    FWatcher->RemoveFreeNotification(c);
    c->Loaded();
  }
}

void TReader::ReadComponent(TComponent* parent) {
  ++FDepth;
  CheckDepth();
  uint8_t flags = 0;
  {
    // A byte with its top four bits set is a flags prefix, e.g. 0xF3 gives flags 3; any other byte
    // is the class name's length and is put back.
    const uint8_t prefix = ReadByte();
    if ((prefix & 0xF0) == 0xF0) {
      flags = prefix & 0x0F;
      if (flags & ffChildPos) {
        const TValueType t = ReadValue();
        if (!IsInteger(t)) Error("Invalid stream format: a child position was expected");
        // The child position is read and not used.
        ReadIntegerOf(t);
      }
    } else {
      Unread(FIn.Position() - 1);
    }
  }
  const std::string className = ReadShortString();
  const std::string name = ReadShortString();
  if (className.empty()) Error("Invalid stream format: a component record without a class name");
  TComponent* component = nullptr;
  bool created = false;
  if (!parent) {
    component = FRoot;
    // The root keeps a name it already has; the record's name is used only when it has none.
    if (FRoot->Name().empty()) FRoot->SetName(name);
  } else {
    // A named record first reuses a component the root already finds by that name; an unnamed one
    // always gets a new instance.
    component = name.empty() ? nullptr : FRoot->FindComponent(name);
    if (!component) {
      TClassInfo* info = FindClass(className);
      // The class must be registered, derive from TComponent and have a factory; otherwise the
      // error is EClassNotFound rather than EReadError.
      if (!info || !info->InheritsFrom(TComponent::StaticClass()) || !info->Create)
        throw EClassNotFound("Class " + className + " not found");
      // Owned by the root from creation, so it stays reachable even if its record fails later.
      component = info->Create(FRoot);
      created = true;
    }
  }
  // Watched from here on: freed while the stream is read, it leaves the list.
  AddLoaded(component);
  // If anything below throws, a component created for this record and still in the loaded list is
  // freed before the error goes on; one found by name, or already freed with its holder, is left
  // alone.
  try {
    if (parent) {
      // The name is set before the field: the root's published field of that name receives the
      // component, and a setter returning false means the field's type does not accept this class.
      component->SetName(name);
      if (const TClassInfo::TFieldSetter* field = FRoot->ClassInfo().FindField(name))
        if (!(*field)(FRoot, component)) Error("Invalid class type of field " + name + ": " + className);
    }
    // Stays in loading state until all fixups are set; ReadRootComponent switches it off.
    component->SetLoading(true);
    if (parent) {
      // A component placed inside itself or inside a component it holds
      // would become its own ancestor: freeing it would never end.
      for (TComponent* holder = parent; holder; holder = holder->GetParentComponent())
        if (holder == component)
          Error("Invalid stream format: " + name + " cannot be placed inside itself or a component it holds");
      component->SetParentComponent(parent);
    }
    // The path names the record in error messages: root Form1 with child Button1 gives
    // Form1.Button1, the root alone just Form1.
    const std::string path = FRoot->Name() + (parent ? "." + name : std::string());
    // Properties come before child records, so fixups queued while they are read carry this
    // component and leave with it if it is freed.
    FReading = component;
    ReadProperties(component, path);
    while (NextValue() != TValueType::vaNull) ReadComponent(component);
    // Consumes the vaNull that ends the child records.
    ReadValue();
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    // Components read inside it belong to the root: those placed in it go
    // with it (and leave the loaded list as they go).
    if (created && IsLoaded(component)) delete component;
    throw;
  }
  --FDepth;
}

// Reads name and value pairs until vaNull and consumes it; collection items are read through it as
// well.
void TReader::ReadProperties(TObject* instance, const std::string& owner) {
  while (NextValue() != TValueType::vaNull) ReadProperty(instance, owner);
  ReadValue();
}

void TReader::ReadProperty(TObject* instance, const std::string& owner) {
  const std::string fullName = ReadShortString();
  const std::string path = owner + "." + fullName;
  TObject* target = instance;
  // Walks a dotted name one part at a time: Font.Name finds Font on the instance, takes its
  // object, then sets Name on that object.
  size_t start = 0;
  while (true) {
    const size_t dot = fullName.find('.', start);
    const std::string part = fullName.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // A null object from GetObject leaves no property to find, so the name is reported as not
    // existing.
    const TPropInfo* prop = target ? target->ClassInfo().FindProperty(part) : nullptr;
    if (!prop) Error("Error reading " + path + ": Property " + fullName + " does not exist");
    if (dot == std::string::npos) {
      ReadValueInto(target, *prop, path);
      return;
    }
    const std::string rest = fullName.substr(dot + 1);
    // A Strings property followed by .Strings, as in Lines.Strings, takes the list itself rather
    // than a sub-property.
    if (prop->Kind == TPropKind::Strings && SameName(rest, "Strings")) {
      ReadValueInto(target, *prop, path);
      return;
    }
    if (prop->Kind != TPropKind::Object) Error("Error reading " + path + ": Property " + fullName + " does not exist");
    target = prop->GetObject(target);
    start = dot + 1;
  }
}

void TReader::ReadValueInto(TObject* instance, const TPropInfo& prop, const std::string& path) {
  const TValueType type = ReadValue();
  // Each case either returns after setting or ends in InvalidValue, which throws, so no case falls
  // into the next.
  switch (prop.Kind) {
    case TPropKind::Integer:
      // An integer may also be given as an identifier from the property's Idents table, compared
      // ignoring case.
      if (IsInteger(type)) return prop.SetOrd(instance, ReadIntegerOf(type));
      if (type == TValueType::vaIdent) {
        const std::string ident = ReadShortString();
        for (const auto& [name, value] : prop.Idents)
          if (SameName(name, ident)) return prop.SetOrd(instance, value);
      }
      InvalidValue(path);
    case TPropKind::Boolean:
      if (type == TValueType::vaFalse || type == TValueType::vaTrue) return prop.SetOrd(instance, type == TValueType::vaTrue);
      InvalidValue(path);
    case TPropKind::Enum:
      // An identifier maps to its index in Names: with Names a, b, c the identifier C sets 2.
      if (type == TValueType::vaIdent) {
        const std::string ident = ReadShortString();
        for (size_t i = 0; i < prop.Names.size(); ++i)
          if (SameName(prop.Names[i], ident)) return prop.SetOrd(instance, static_cast<int64_t>(i));
      }
      InvalidValue(path);
    case TPropKind::Set: {
      if (type != TValueType::vaSet) InvalidValue(path);
      int64_t bits = 0;
      // Elements end at an empty name; each sets the bit of its index, so a and c out of a, b, c
      // give 1|4 = 5.
      for (std::string element = ReadShortString(); !element.empty(); element = ReadShortString()) {
        auto it = std::find_if(prop.Names.begin(), prop.Names.end(), [&](const std::string& n) { return SameName(n, element); });
        if (it == prop.Names.end()) InvalidValue(path);
        bits |= int64_t{1} << (it - prop.Names.begin());
      }
      return prop.SetOrd(instance, bits);
    }
    case TPropKind::Color:
      // A color is a number or a name that IdentToColor knows.
      if (IsInteger(type)) return prop.SetOrd(instance, ReadIntegerOf(type));
      if (type == TValueType::vaIdent) {
        TColor color;
        if (IdentToColor(ReadShortString(), color)) return prop.SetOrd(instance, color);
      }
      InvalidValue(path);
    case TPropKind::Float:
      // Float properties also take integers, dates and currency, all through ReadFloatOf.
      if (IsInteger(type) || type == TValueType::vaExtended || type == TValueType::vaDouble ||
          type == TValueType::vaSingle || type == TValueType::vaCurrency || type == TValueType::vaDate)
        return prop.SetFloat(instance, ReadFloatOf(type));
      InvalidValue(path);
    case TPropKind::String:
    case TPropKind::WideString:
      if (IsText(type)) return prop.SetText(instance, ReadTextOf(type));
      InvalidValue(path);
    case TPropKind::Strings: {
      // Each line may use any text type and is turned back into narrow text with WideToAnsi.
      if (type != TValueType::vaList) InvalidValue(path);
      std::vector<std::string> lines;
      while (NextValue() != TValueType::vaNull) {
        const TValueType t = ReadValue();
        if (!IsText(t)) InvalidValue(path);
        lines.push_back(WideToAnsi(ReadTextOf(t)));
      }
      ReadValue();
      return prop.SetStrings(instance, lines);
    }
    case TPropKind::Binary:
      if (type != TValueType::vaBinary) InvalidValue(path);
      return prop.SetBinary(instance, ReadBytes(ReadInt32()));
    case TPropKind::Collection:
      if (type != TValueType::vaCollection) InvalidValue(path);
      return ReadCollection(prop.GetObject(instance), path);
    case TPropKind::Component:
      // vaNil clears the reference at once; a name is queued as a fixup because its target may
      // come in a later record.
      if (type == TValueType::vaNil) {
        if (!prop.SetComponent(instance, nullptr)) InvalidValue(path);
        return;
      }
      if (type != TValueType::vaIdent) InvalidValue(path);
      FFixups.push_back({FReading, instance, &prop, ReadShortString(), path});
      return;
    case TPropKind::Method: {
      // vaNil leaves the event as it is.
      if (type == TValueType::vaNil) return;
      if (type != TValueType::vaIdent) InvalidValue(path);
      const std::string method = ReadShortString();
      // Looked up in the root's class, and the handler made is bound to the root.
      const TClassInfo::TMethodMaker* maker = FRoot->ClassInfo().FindMethod(method);
      if (!maker) Error("Error reading " + path + ": Method " + method + " not found");
      if (!prop.SetMethod(instance, (*maker)(FRoot), method)) InvalidValue(path);
      return;
    }
    // Object properties are only walked through by ReadProperty and cannot take a value.
    case TPropKind::Object: InvalidValue(path);
  }
  // Kinds not handled above are refused.
  InvalidValue(path);
}

void TReader::ReadCollection(TObject* collection, const std::string& path) {
  const TClassInfo& info = collection->ClassInfo();
  const TClassInfo* c = &info;
  while (c && !c->Collection) c = c->Parent();
  // No class up the chain has collection access, so the property cannot be filled.
  if (!c) InvalidValue(path);
  const TCollectionAccess& access = *c->Collection;
  ++FDepth;
  CheckDepth();
  // Existing items are removed first; the stream's items replace them.
  access.Clear(collection);
  while (NextValue() != TValueType::vaNull) {
    if (IsInteger(NextValue())) SkipValue();
    if (ReadValue() != TValueType::vaList) Error("Invalid stream format: a collection item was expected");
    TObject* item = access.Add(collection);
    // Item properties use the collection's path, so errors name the collection property.
    ReadProperties(item, path);
  }
  ReadValue();
  --FDepth;
}
