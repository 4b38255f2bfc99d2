/*
 * Serialises a component tree into an in-memory buffer and hands it to the stream in a single
 * write once the whole tree is built. WriteRootComponent must run first: it sets FRoot, which
 * WriteComponent passes to each GetChildren call. Each component is written as its class name and
 * name, then WriteProperties' output, then a null marker, then its children, then another null
 * marker. WriteProperties walks the class's properties in declared order and skips those that are
 * not stored, equal to their default or empty. It recurses for sub-objects with a dotted prefix
 * and for collection items with no prefix.
 */
#include "TWriter.h"

#include "GraphicsTypes.h"
#include "TComponent.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TPF0Format.h"

namespace {

// True only when every character has a single-byte equivalent. On false, `narrow` holds only the
// bytes converted so far, and the caller writes the wide form instead.
bool NarrowsLosslessly(const std::u16string& text, std::string& narrow) {
  narrow.clear();
  narrow.reserve(text.size());
  for (char16_t ch : text) {
    bool ok = false;
    const char byte = Char16ToCp1250(ch, &ok);
    if (!ok) return false;
    narrow.push_back(byte);
  }
  return true;
}

}  // namespace

void TWriter::WriteRootComponent(TComponent* root) {
  FRoot = root;
  // assign also empties anything left from an earlier call, so every stream begins with the
  // four-byte signature.
  FBuffer.assign(FilerSignature, 4);
  WriteComponent(root);
  // The stream sees nothing until the whole tree has been buffered, so an exception thrown while
  // building leaves the stream untouched.
  FStream.WriteBuffer(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
  FBuffer.clear();
}

void TWriter::WriteComponent(TComponent* component) {
  TPF0::PutShortString(FBuffer, component->ClassName());
  TPF0::PutShortString(FBuffer, component->Name());
  WriteProperties(component, "");
  // The first null ends the property list; the second, below, ends the list of children.
  TPF0::PutValueType(FBuffer, TValueType::vaNull);
  // The root decides which children belong to the stream; a windowed control, for example, yields
  // only the children that the root owns.
  component->GetChildren([this](TComponent* child) { WriteComponent(child); }, FRoot);
  TPF0::PutValueType(FBuffer, TValueType::vaNull);
}

void TWriter::WriteProperties(TObject* instance, const std::string& prefix) {
  for (const TPropInfo* p : instance->ClassInfo().Properties()) {
    if (p->Stored && !p->Stored(instance)) continue;
    const std::string name = prefix + p->Name;
    switch (p->Kind) {
      case TPropKind::Integer:
      case TPropKind::Boolean:
      case TPropKind::Enum:
      case TPropKind::Set:
      case TPropKind::Color: {
        const int64_t v = p->GetOrd(instance);
        // Without a declared default every value is written, zero included.
        if (p->Default && v == *p->Default) break;
        TPF0::PutShortString(FBuffer, name);
        if (p->Kind == TPropKind::Boolean) {
          TPF0::PutBoolean(FBuffer, v != 0);
        } else if (p->Kind == TPropKind::Enum && v >= 0 && v < static_cast<int64_t>(p->Names.size())) {
          TPF0::PutIdent(FBuffer, p->Names[static_cast<size_t>(v)]);
        } else if (p->Kind == TPropKind::Set) {
          std::vector<std::string> names;
          // Bit i stands for Names[i]: v = 5 with names {a, b, c} writes [a, c].
          for (size_t i = 0; i < p->Names.size(); ++i)
            if (v & (int64_t{1} << i)) names.push_back(p->Names[i]);
          TPF0::PutSet(FBuffer, names);
        } else if (std::string ident; p->Kind == TPropKind::Color && ColorToIdent(static_cast<TColor>(v), ident)) {
          TPF0::PutIdent(FBuffer, ident);
        } else {
          bool named = false;
          for (const auto& [identName, value] : p->Idents)
            if (value == v) {
              TPF0::PutIdent(FBuffer, identName);
              named = true;
              break;
            }
          if (!named) TPF0::PutInteger(FBuffer, v);
        }
        break;
      }
      case TPropKind::Float: {
        const double v = p->GetFloat(instance);
        // For floats, zero serves as the default and is never written.
        if (v == 0) break;
        TPF0::PutShortString(FBuffer, name);
        TPF0::PutDouble(FBuffer, v);
        break;
      }
      case TPropKind::String: {
        const std::string text = WideToAnsi(p->GetText(instance));
        if (text.empty()) break;
        TPF0::PutShortString(FBuffer, name);
        TPF0::PutAnsiString(FBuffer, text);
        break;
      }
      case TPropKind::WideString: {
        const std::u16string text = p->GetText(instance);
        if (text.empty()) break;
        TPF0::PutShortString(FBuffer, name);
        std::string narrow;
        // Text that narrows without loss is stored in the shorter single-byte form.
        if (p->NarrowWhenLossless && NarrowsLosslessly(text, narrow))
          TPF0::PutAnsiString(FBuffer, narrow);
        else
          TPF0::PutWideString(FBuffer, text);
        break;
      }
      case TPropKind::Strings: {
        const std::vector<std::string> lines = p->GetStrings(instance);
        if (lines.empty()) break;
        TPF0::PutShortString(FBuffer, name + ".Strings");
        TPF0::PutValueType(FBuffer, TValueType::vaList);
        for (const std::string& line : lines) TPF0::PutAnsiString(FBuffer, line);
        TPF0::PutValueType(FBuffer, TValueType::vaNull);
        break;
      }
      case TPropKind::Binary: {
        const std::string bytes = p->GetBinary(instance);
        if (bytes.empty()) break;
        TPF0::PutShortString(FBuffer, name);
        TPF0::PutBinary(FBuffer, bytes);
        break;
      }
      case TPropKind::Object:
        // The sub-object's own properties are written inline under prefixed names such as
        // "Font.Color"; a null sub-object writes nothing.
        if (TObject* sub = p->GetObject(instance)) WriteProperties(sub, name + ".");
        break;
      case TPropKind::Collection: {
        TObject* collection = p->GetObject(instance);
        const TClassInfo* c = collection ? &collection->ClassInfo() : nullptr;
        while (c && !c->Collection) c = c->Parent();
        if (!c || c->Collection->Count(collection) == 0) break;
        TPF0::PutShortString(FBuffer, name);
        TPF0::PutValueType(FBuffer, TValueType::vaCollection);
        for (int i = 0; i < c->Collection->Count(collection); ++i) {
          TPF0::PutValueType(FBuffer, TValueType::vaList);
          WriteProperties(c->Collection->Item(collection, i), "");
          TPF0::PutValueType(FBuffer, TValueType::vaNull);
        }
        TPF0::PutValueType(FBuffer, TValueType::vaNull);
        break;
      }
      case TPropKind::Component: {
        TComponent* target = p->GetComponent(instance);
        // A reference is stored by component name, so a null or unnamed target is left out.
        if (!target || target->Name().empty()) break;
        TPF0::PutShortString(FBuffer, name);
        TPF0::PutIdent(FBuffer, target->Name());
        break;
      }
      case TPropKind::Method: {
        const std::string method = p->GetMethodName(instance);
        if (method.empty()) break;
        TPF0::PutShortString(FBuffer, name);
        TPF0::PutIdent(FBuffer, method);
        break;
      }
    }
  }
}
