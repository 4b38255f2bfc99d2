// Object records and the class-version header of ODB streams.
#include <zlib.h>

#include <cstring>
#include <functional>

#include "VeltrimTest.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "odb/TODB.h"
#include "odb/TODBHeader.h"
#include "odb/TSerializeable.h"

namespace {

// An object with a value, an owned child and a link that it does not own;
// counts its live instances.
class TNode : public TSerializeableOf<TNode> {
public:
  // The name the registry matches, and the one written into the header.
  static const char* StaticClassName() { return "TNode"; }
  TNode() { ++Alive; }
  // Alive counts live instances, so tests can check that reads free every object they build.
  explicit TNode(int32_t value) : Value(value) { ++Alive; }
  ~TNode() override { --Alive; }

  // Load reads the same three items in the same order.
  void Store(TODB& odb) override {
    odb.WriteInteger(Value);
    odb.WriteObject(Child.get());
    odb.WriteObject(Link);
  }
  void Load(TODB& odb, int classVersion) override {
    LoadedVersion = classVersion;
    Value = odb.ReadInteger();
    // The child is owned through Child.
    Child.reset(dynamic_cast<TNode*>(odb.ReadObject()));
    // Link is not owned: it may point at this node or at another object.
    Link = odb.ReadObject();
  }

  static inline int Alive = 0;
  int32_t Value = 0;
  std::unique_ptr<TNode> Child;
  // Not owned; tests that read links back free those objects themselves.
  TSerializeable* Link = nullptr;
  // -1 until Load runs, then the class version that the file records.
  int LoadedVersion = -1;
};

// A class with no data, stored under the name "T".
class TEmpty : public TSerializeableOf<TEmpty> {
public:
  static const char* StaticClassName() { return "T"; }
  TEmpty() { ++Alive; }
  ~TEmpty() override { --Alive; }
  void Store(TODB&) override {}
  void Load(TODB&, int) override {}
  static inline int Alive = 0;
};

std::string Bytes(TMemoryStream& stream) { return std::string(stream.Memory(), static_cast<size_t>(stream.Size())); }

// Host byte order, like Le32 in the stream tests: little-endian on x86 and x64.
std::string Int(int32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// A String as stored from format version 4 on.
std::string Str(const std::string& text) {
  // The length counts bytes before scrambling, and each byte is then scrambled on its own.
  std::string stored = Int(static_cast<int32_t>(text.size()));
  for (char c : text) stored.push_back(static_cast<char>(ScrambleByte(static_cast<unsigned char>(c))));
  return stored;
}

// One flag byte, 1 for a new object and 0 for a reference, then the id; these tests read null as a
// reference to -1.
std::string Record(bool isNew, int32_t id) { return std::string(1, isNew ? '\1' : '\0') + Int(id); }

// Writes with a fresh stream object and gives the bytes.
template <class Write>
std::string Written(Write write) {
  // The bytes are taken before the stream object is destroyed on return.
  TMemoryStream stream;
  TODB odb("1");
  odb.AttachStream(&stream, true);
  write(odb);
  return Bytes(stream);
}

// Reads bytes with a fresh stream object through `read`.
template <class Read>
void ReadBack(const std::string& bytes, Read read) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  TODB odb("");
  odb.AttachStream(&stream, false);
  read(odb);
}

// Registers TNode at the given minimum and current versions, reads one object, and returns the
// EODBError message, or "" when the read succeeds.
std::string ErrorOf(const std::string& bytes, int32_t minimum = 0, int32_t current = 68) {
  std::string message;
  ReadBack(bytes, [&](TODB& odb) {
    odb.RegisterClass(std::make_unique<TNode>(), minimum, current);
    try {
      // The object is deleted at once; only whether reading throws matters.
      delete odb.ReadObject();
    } catch (const EODBError& e) {
      message = e.Message();
      EXPECT_EQ(odb.LastError(), message);
    }
  });
  return message;
}

}  // namespace

TEST(ObjectRecords, HeaderAndFirstRecordByteForByte) {
  const std::string bytes = Written([](TODB& odb) {
    odb.RegisterClass(std::make_unique<TEmpty>(), 0, 68);
    TEmpty object;
    odb.WriteObject(&object);
  });
  // Format version 4, version name "1", one class named "T" at current version 68, then a new
  // record with id 1 and class index 0; TEmpty stores nothing after that.
  const std::string expected = Int(4) + Str("1") + Int(1) + Str("T") + Int(68) + Record(true, 1) + std::string(1, '\0');
  EXPECT_EQ(bytes, expected);
  // Bytes 4 to 8 are the version name: length 1, then the scrambled '1' given as a literal, so any
  // change to ScrambleByte shows up here.
  EXPECT_EQ(bytes.substr(4, 5), std::string("\x01\x00\x00\x00\xCE", 5));
}

TEST(ObjectRecords, SharedObjectsAndSelfReferencesSurvive) {
  TNode shared(7);
  TNode self(9);
  // The second node links to itself and shared links to it, so the write must stop at objects that
  // already have ids.
  self.Link = &self;
  shared.Link = &self;
  const std::string bytes = Written([&](TODB& odb) {
    odb.RegisterClass(std::make_unique<TNode>(), 0, 68);
    odb.WriteObject(&shared);
    odb.WriteObject(&shared);
    // The last ten bytes are two five-byte records: the repeated object as a reference to id 1,
    // and nullptr as a reference to -1.
    odb.WriteObject(nullptr);
  });
  // The second write of the same object is a back-reference to id 1.
  EXPECT_EQ(bytes.substr(bytes.size() - 10), Record(false, 1) + Record(false, -1));

  const int before = TNode::Alive;
  ReadBack(bytes, [](TODB& odb) {
    odb.RegisterClass(std::make_unique<TNode>(), 0, 68);
    // first owns the object; second is the same pointer and is not owned separately.
    std::unique_ptr<TNode> first(dynamic_cast<TNode*>(odb.ReadObject()));
    TSerializeable* second = odb.ReadObject();
    ASSERT_TRUE(first);
    EXPECT_EQ(second, first.get());
    EXPECT_EQ(odb.ReadObject(), nullptr);
    EXPECT_EQ(first->Value, 7);
    auto* linked = dynamic_cast<TNode*>(first->Link);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->Value, 9);
    EXPECT_EQ(linked->Link, linked);
    // This node is reached only through Link, which TNode does not own, so it is freed here to
    // keep Alive balanced.
    delete linked;
  });
  EXPECT_EQ(TNode::Alive, before);
}

TEST(ObjectRecords, ObjectListsKeepOrderAndEmptyEntries) {
  TNode a(1), b(2);
  const std::string bytes = Written([&](TODB& odb) {
    odb.RegisterClass(std::make_unique<TNode>(), 0, 68);
    // A duplicate and a null entry; on reading, the repeat becomes the same pointer.
    odb.WriteObjectList({&a, nullptr, &b, &a});
  });
  ReadBack(bytes, [](TODB& odb) {
    odb.RegisterClass(std::make_unique<TNode>(), 0, 68);
    // The list starts with two entries; a size of 4 afterwards, not 6, shows that ReadObjectList
    // replaces the content.
    std::vector<TSerializeable*> list{nullptr, nullptr};
    odb.ReadObjectList(list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1], nullptr);
    EXPECT_EQ(list[3], list[0]);
    EXPECT_EQ(dynamic_cast<TNode*>(list[2])->Value, 2);
    // list[3] is the same object as list[0], so two deletes free everything.
    delete list[0];
    delete list[2];
  });
}

TEST(ObjectRecords, FileClassOrderReordersTheRegistry) {
  TNode node(5);
  node.Child = std::make_unique<TNode>(6);
  TEmpty empty;
  const std::string bytes = Written([&](TODB& odb) {
    // Written order: TEmpty first, then TNode at version 46.
    odb.RegisterClass(std::make_unique<TEmpty>(), 0, 3);
    odb.RegisterClass(std::make_unique<TNode>(), 0, 46);
    odb.WriteObject(&empty);
    odb.WriteObject(&node);
  });
  ReadBack(bytes, [](TODB& odb) {
    // The reader registers the classes in the opposite order, with TNode at 68.
    odb.RegisterClass(std::make_unique<TNode>(), 0, 68);
    odb.RegisterClass(std::make_unique<TEmpty>(), 0, 3);
    std::unique_ptr<TSerializeable> first(odb.ReadObject());
    std::unique_ptr<TSerializeable> second(odb.ReadObject());
    EXPECT_EQ(first->ClassName(), "T");
    auto* node = dynamic_cast<TNode*>(second.get());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->Value, 5);
    EXPECT_EQ(node->Child->Value, 6);
    // An older class version reaches Load, and the registry follows the file.
    EXPECT_EQ(node->LoadedVersion, 46);
    // After reading, Prototype(0) is T and CurrentVersion(1) is 46: the file's order and versions.
    EXPECT_EQ(odb.Header().Prototype(0).ClassName(), "T");
    EXPECT_EQ(odb.Header().CurrentVersion(1), 46);
  });
}

TEST(ObjectRecords, VersionChecksGiveTheirMessages) {
  TNode node(1);
  const std::string written70 = Written([&](TODB& odb) {
    odb.RegisterClass(std::make_unique<TNode>(), 0, 70);
    odb.WriteObject(&node);
  });
  // The file's version 70 is above the reader's current 68, which gives the newer-version message
  // naming "1".
  EXPECT_EQ(ErrorOf(written70, 0, 68),
            "Ten dokument powstał przy użyciu nowszej wersji programu (\"1\") i nie może być otwarty w tej wersji."_cp);
  // The file's 70 is below the reader's minimum 71, which gives the no-longer-supported message.
  EXPECT_EQ(ErrorOf(written70, 71, 80),
            "Dokumenty utworzone przy użyciu wersji \"1\" nie są już obsługiwane.\n"
            "Aby rozwiązać problem, skontaktuj się z producentem programu."_cp);
  // When 70 equals both minimum and current, the object reads with no error.
  EXPECT_EQ(ErrorOf(written70, 70, 70), "");
}

TEST(ObjectRecords, RegistrationRules) {
  const int before = TNode::Alive;
  TMemoryStream stream;
  TODB odb("1");
  odb.AttachStream(&stream, true);
  EXPECT_FALSE(odb.IsClassRegistered("TNode"));
  odb.RegisterClass(std::make_unique<TNode>(), 1, 2);
  // Registering the same name again replaces the first versions and keeps a single entry.
  odb.RegisterClass(std::make_unique<TNode>(), 3, 4);
  EXPECT_TRUE(odb.IsClassRegistered("TNode"));
  // Names are compared case-sensitively.
  EXPECT_FALSE(odb.IsClassRegistered("tnode"));
  EXPECT_EQ(odb.Header().Count(), 1);
  EXPECT_EQ(odb.Header().MinimumVersion(0), 3);
  EXPECT_EQ(odb.Header().CurrentVersion(0), 4);
  EXPECT_EQ(TNode::Alive, before + 1);  // the second prototype is gone

  TEmpty unregistered;
  try {
    // Writing a class that was never registered throws with that class's name.
    odb.WriteObject(&unregistered);
    FAIL();
  } catch (const EODBError& e) {
    EXPECT_EQ(e.Message(), "Niezarejestrowana klasa T.");
  }
  // The error reset the stream: the registry is empty again.
  EXPECT_FALSE(odb.IsClassRegistered("TNode"));
  // The reset also destroyed the remaining prototype.
  EXPECT_EQ(TNode::Alive, before);

  odb.AttachStream(&stream, true);
  // Attaching again starts with an empty registry, so TNode must be registered again.
  odb.RegisterClass(std::make_unique<TNode>(), 0, 1);
  TNode node;
  odb.WriteObject(&node);
  try {
    // Once an object has been written the header is out, and registering fails.
    odb.RegisterClass(std::make_unique<TEmpty>(), 0, 1);
    FAIL();
  } catch (const EODBError& e) {
    EXPECT_EQ(e.Message(), "Nie można rejestrować klas w trakcie składowania."_cp);
  }
  odb.AttachStream(&stream, true);
  odb.RegisterClass(std::make_unique<TNode>(), 0, 1);
  odb.WriteObject(&node);
  // The switch itself is accepted; the error comes at the next WriteObject.
  odb.SetTestMode(true);
  try {
    odb.WriteObject(&node);
    FAIL();
  } catch (const EODBError& e) {
    EXPECT_EQ(e.Message(), "Nie można przejść w tryb testu w trakcie składowania w trybie normalnym."_cp);
  }
}

TEST(ObjectRecords, UnknownClassHandlerNamesAStandIn) {
  TEmpty empty;
  const std::string bytes = Written([&](TODB& odb) {
    odb.RegisterClass(std::make_unique<TNode>(), 0, 1);
    // Called while writing the unregistered TEmpty, with an empty name; setting the name of a
    // registered class makes the object be written under it.
    odb.OnUnknownClass = [](TODB&, TSerializeable* object, bool reading, std::string& name) {
      EXPECT_FALSE(reading);
      EXPECT_TRUE(object);
      EXPECT_EQ(name, "");
      name = "TNode";
    };
    odb.WriteObject(&empty);
  });
  // The record uses class index 0, TNode's, and no data follows because TEmpty stores nothing.
  EXPECT_EQ(bytes.substr(bytes.size() - 6), Record(true, 1) + std::string(1, '\0'));
}

TEST(ObjectRecords, TwoPassSaveWritesTheSameBytesAsOnePass) {
  TNode node(3);
  node.Child = std::make_unique<TNode>(4);
  // A link back to the parent, so the child's Link becomes a reference to id 1 in both passes.
  node.Child->Link = &node;
  const auto save = [&](TODB& odb) {
    odb.WriteObject(&node);
    odb.WriteObject(&node);
  };
  const std::string plain = Written([&](TODB& odb) {
    odb.RegisterClass(std::make_unique<TNode>(), 0, 2);
    save(odb);
  });
  const std::string twoPass = Written([&](TODB& odb) {
    odb.RegisterClass(std::make_unique<TNode>(), 0, 2);
    odb.SetTestMode(true);
    save(odb);
    // Object writes are counted too.
    EXPECT_GT(odb.CountedTotal(), 0);
    odb.SetTestMode(false);
    save(odb);
  });
  // The counting pass leaves no trace in the output, which matches the single pass byte for byte.
  EXPECT_EQ(twoPass, plain);
}

TEST(ObjectRecords, OlderFormatWithCompressedRemainder) {
  // Format 2: strings unscrambled, the rest after the flag one deflate stream.
  const auto plainString = [](const std::string& s) { return Int(static_cast<int32_t>(s.size())) + s; };
  // One class, TNode at version 5, then a new record id 1 with class index 0, value 42, a null
  // child and a link back to id 1.
  const std::string rest = Int(1) + plainString("TNode") + Int(5) + Record(true, 1) + std::string(1, '\0') + Int(42) +
                           Record(false, -1) + Record(false, 1);
  // compressBound covers zlib's worst case, plus 64 spare bytes.
  std::string deflated(compressBound(static_cast<uLong>(rest.size())) + 64, '\0');
  z_stream z{};
  // Raw deflate with no zlib header, for the remainder after the flag.
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
  z.avail_in = static_cast<uInt>(rest.size());
  z.next_out = reinterpret_cast<Bytef*>(deflated.data());
  z.avail_out = static_cast<uInt>(deflated.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  deflated.resize(z.total_out);
  deflateEnd(&z);
  // Format 2, the unscrambled version name "0.9", flag byte 1, then the raw size of rest; the
  // deflate data follows.
  const std::string head = Int(2) + plainString("0.9") + std::string(1, '\1') + Int(static_cast<int32_t>(rest.size()));

  ReadBack(head + deflated, [](TODB& odb) {
    odb.RegisterClass(std::make_unique<TNode>(), 0, 68);
    std::unique_ptr<TSerializeable> object(odb.ReadObject());
    auto* node = dynamic_cast<TNode*>(object.get());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->Value, 42);
    EXPECT_EQ(node->Link, node);
    // Load receives the file's class version 5, below the reader's 68.
    EXPECT_EQ(node->LoadedVersion, 5);
    EXPECT_EQ(odb.FormatVersion(), 2);
    EXPECT_EQ(odb.VersionName(), "0.9");
  });
  // The same head followed by bytes that do not inflate gives the damaged-data message.
  EXPECT_EQ(ErrorOf(head + "garbage, not deflate"), "Dane w nieznanym formacie lub uszkodzone."_cp);
}

TEST(ObjectRecords, DamagedRecordsAreErrorsAndLeakNothing) {
  // Format 4, version "1", and one class TNode at version 1.
  const std::string header = Int(4) + Str("1") + Int(1) + Str("TNode") + Int(1);
  const std::string damaged = "Dane w nieznanym formacie lub uszkodzone."_cp;
  const int before = TNode::Alive;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"class index beyond the registry", header + Record(true, 1) + std::string(1, '\1')},
      {"back-reference to an unknown id", header + Record(false, 7)},
      {"back-reference inside an object", header + Record(true, 1) + std::string(1, '\0') + Int(1) + Record(false, 9)},
      {"a new record reusing an id", header + Record(true, 1) + std::string(1, '\0') + Int(1) + Record(true, 1) +
                                         std::string(1, '\0')},
      {"truncated object", header + Record(true, 1) + std::string(1, '\0') + Int(1) + Record(true, 2)},
      {"record of a file class that is not registered",
       Int(4) + Str("1") + Int(2) + Str("TOther") + Int(1) + Str("TNode") + Int(1) + Record(true, 1) +
           std::string(1, '\0')},
      {"absurd class count", Int(4) + Str("1") + Int(0x7FFFFFFF)},
  };
  // For example, class index byte 1 points past a registry of one class, and "truncated object"
  // ends after the child's new record id 2, before its class index.
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.bytes, 0, 1), damaged) << c.what;
  // Objects built before each error must all have been freed.
  EXPECT_EQ(TNode::Alive, before);
}

TEST(ObjectRecords, NestingDepthIsBounded) {
  const std::string header = Int(4) + Str("1") + Int(1) + Str("TNode") + Int(1);
  const auto nested = [&](int depth) {
    std::string bytes = header;
    // Each level is a new record id i with class index 0 and value i; its child is the next
    // level's record.
    for (int i = 1; i <= depth; ++i) bytes += Record(true, i) + std::string(1, '\0') + Int(i);
    bytes += Record(false, -1);  // the innermost child
    for (int i = 1; i <= depth; ++i) bytes += Record(false, -1);  // the links
    return bytes;
  };
  const int before = TNode::Alive;
  // 500 levels read without error.
  ReadBack(nested(500), [](TODB& odb) {
    odb.RegisterClass(std::make_unique<TNode>(), 0, 1);
    std::unique_ptr<TSerializeable> root(odb.ReadObject());
    EXPECT_TRUE(root);
  });
  // Destroying the root frees the whole chain of owned children.
  EXPECT_EQ(TNode::Alive, before);
  // 100000 levels exceed the depth bound and give the damaged-data error.
  EXPECT_EQ(ErrorOf(nested(100000), 0, 1), "Dane w nieznanym formacie lub uszkodzone."_cp);
  EXPECT_EQ(TNode::Alive, before);
}

// An object whose data is a whole ODB stream of its own, read by a stream
// object of its own inside Load: a drawing that holds a drawing.
class TNestedDocument : public TSerializeableOf<TNestedDocument> {
public:
  static const char* StaticClassName() { return "TNestedDocument"; }
  TNestedDocument() { ++Alive; }
  ~TNestedDocument() override { --Alive; }
  void Store(TODB&) override {}
  void Load(TODB& odb, int) override {
    // On the heap: the frames of a deep nesting stay small.
    auto inner = std::make_unique<TMemoryStream>();
    // The block holds a complete document, which a new stream object reads after the rewind.
    odb.ReadBlock(*inner);
    inner->SetPosition(0);
    auto nested = std::make_unique<TODB>("1");
    nested->AttachStream(inner.get(), false);
    nested->RegisterClass(std::make_unique<TNestedDocument>(), 0, 1);
    // This nested read adds to the same depth count as the outer read.
    Child.reset(dynamic_cast<TNestedDocument*>(nested->ReadObject()));
  }
  static inline int Alive = 0;
  std::unique_ptr<TNestedDocument> Child;
};

// Streams read inside streams count toward the one depth limit: before they
// did, every nested stream started from zero and hostile nesting reached the
// stack's end.
TEST(ObjectRecords, NestingDepthHoldsAcrossNestedStreams) {
  const auto document = [](int depth) {
    const std::string header = Int(4) + Str("1") + Int(1) + Str("TNestedDocument") + Int(1);
    // Depth 0 is a header and a null record; each level wraps the previous document as the block
    // of a new record id 1, with its length first.
    std::string bytes = header + Record(false, -1);
    for (int i = 0; i < depth; ++i) {
      const std::string inner = bytes;
      bytes = header + Record(true, 1) + std::string(1, '\0') + Int(static_cast<int32_t>(inner.size())) + inner;
    }
    return bytes;
  };
  const auto read = [](const std::string& bytes) {
    std::string message;
    ReadBack(bytes, [&](TODB& odb) {
      odb.RegisterClass(std::make_unique<TNestedDocument>(), 0, 1);
      try {
        std::unique_ptr<TSerializeable> root(odb.ReadObject());
        EXPECT_TRUE(root);
      } catch (const EODBError& e) {
        EXPECT_EQ(e.Kind(), TODBErrorKind::Damaged);
        message = e.Message();
      }
    });
    return message;
  };
  EXPECT_EQ(read(document(200)), "");
  EXPECT_EQ(TNestedDocument::Alive, 0);
  // MaxObjectDepth + 50 levels of nested streams must fail as damaged data, while 200 levels read.
  EXPECT_EQ(read(document(TODB::MaxObjectDepth + 50)), "Dane w nieznanym formacie lub uszkodzone."_cp);
  EXPECT_EQ(TNestedDocument::Alive, 0);
  // The static depth counter is back at zero once the error has unwound every nested read.
  EXPECT_EQ(TODB::ObjectReadDepth(), 0);
}

// Errors raised from within the header's own methods reset the stream while
// the method runs: the header is emptied in place, never destroyed under the
// method, so that the reference callers hold stays good, the kind tells what
// went wrong, and the same stream object reads and writes again afterwards.
TEST(ObjectRecords, ErrorsRaisedByTheHeaderLeaveItInPlaceAndEmpty) {
  TNode node(5);
  // The file names TNode, then T, which the readers below do not register.
  const std::string written70 = Written([&](TODB& odb) {
    // TNode at 70 and T are both registered, so the header names both classes.
    odb.RegisterClass(std::make_unique<TNode>(), 0, 70);
    odb.RegisterClass(std::make_unique<TEmpty>(), 0, 1);
    odb.WriteObject(&node);
  });
  TMemoryStream other;
  // Reads `bytes` of written70 with TNode registered at the versions given.
  const auto readWith = [&](TODB& odb, TMemoryStream& stream, size_t bytes, int32_t minimum, int32_t current) {
    // Only the first `bytes` bytes go in: 20 gives 4 for the format, 5 for the version name, 4 for
    // the count, then 7 of the 9 bytes of "TNode" with its length.
    stream.WriteBuffer(written70.data(), static_cast<int64_t>(bytes));
    stream.SetPosition(0);
    odb.AttachStream(&stream, false);
    // Registering after AttachStream and before the first read is allowed.
    odb.RegisterClass(std::make_unique<TNode>(), minimum, current);
    delete odb.ReadObject();
  };
  struct TCase {
    const char* Name;
    TODBErrorKind Kind;
    std::function<void(TODB&, TMemoryStream&)> Fail;
  };
  const TCase cases[] = {
      {"registering after the header", TODBErrorKind::RegisteringTooLate,
       [&](TODB& odb, TMemoryStream& stream) {
         odb.AttachStream(&stream, true);
         odb.RegisterClass(std::make_unique<TNode>(), 0, 1);
         odb.WriteObject(&node);
         odb.RegisterClass(std::make_unique<TEmpty>(), 0, 1);
       }},
      {"counting after the header", TODBErrorKind::TestModeTooLate,
       [&](TODB& odb, TMemoryStream& stream) {
         odb.AttachStream(&stream, true);
         odb.RegisterClass(std::make_unique<TNode>(), 0, 1);
         odb.WriteObject(&node);
         odb.SetTestMode(true);
         odb.WriteObject(&node);
       }},
      {"a newer class version", TODBErrorKind::VersionTooNew,
       [&](TODB& odb, TMemoryStream& stream) { readWith(odb, stream, written70.size(), 0, 68); }},
      {"an older class version", TODBErrorKind::VersionTooOld,
       [&](TODB& odb, TMemoryStream& stream) { readWith(odb, stream, written70.size(), 71, 80); }},
      {"the header cut short", TODBErrorKind::Damaged,
       [&](TODB& odb, TMemoryStream& stream) { readWith(odb, stream, 20, 0, 70); }},
      // A handler told of the unknown class "T" attaches another stream:
      // the header loses its input in the middle of reading.
      {"a handler that resets the stream", TODBErrorKind::Damaged,
       [&](TODB& odb, TMemoryStream& stream) {
         // other is empty, so once the handler attaches it, the header's next read finds nothing.
         odb.OnUnknownClass = [&](TODB& self, TSerializeable*, bool, std::string&) { self.AttachStream(&other, false); };
         readWith(odb, stream, written70.size(), 0, 70);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int nodes = TNode::Alive;
    TMemoryStream stream;
    TODB odb("1");
    // Taken before the error, so the check below can show that the same header object survives.
    const TODBHeader& header = odb.Header();
    try {
      c.Fail(odb, stream);
      ADD_FAILURE() << "no error";
    } catch (const EODBError& e) {
      EXPECT_EQ(e.Kind(), c.Kind);
      EXPECT_EQ(odb.LastError(), e.Message());
    }
    EXPECT_EQ(&odb.Header(), &header);
    // The header is emptied, not marked done and not counted.
    EXPECT_EQ(header.Count(), 0);
    EXPECT_FALSE(header.Done());
    EXPECT_FALSE(header.Counted());
    EXPECT_EQ(TNode::Alive, nodes);
    // The same stream object writes and reads a document again.
    odb.OnUnknownClass = nullptr;
    TMemoryStream again;
    odb.AttachStream(&again, true);
    // With the handler from the last case cleared, the object registers, writes, attaches again
    // and reads like a fresh one.
    odb.RegisterClass(std::make_unique<TNode>(), 0, 2);
    TNode saved(42);
    odb.WriteObject(&saved);
    again.SetPosition(0);
    odb.AttachStream(&again, false);
    odb.RegisterClass(std::make_unique<TNode>(), 0, 2);
    std::unique_ptr<TSerializeable> read(odb.ReadObject());
    ASSERT_TRUE(dynamic_cast<TNode*>(read.get()));
    EXPECT_EQ(dynamic_cast<TNode*>(read.get())->Value, 42);
  }
}
