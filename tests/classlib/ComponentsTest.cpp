#include <windows.h>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TApplication.h"
#include "classlib/FilerErrors.h"
#include "classlib/TComponent.h"
#include "classlib/TMenuItem.h"
#include "classlib/THandleStream.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/Exception.h"
#include "core/TMemoryStream.h"

TEST(TFileStream, CreateReadAndShareRules) {
  TTestFolder folder;
  // TFileStream takes 8-bit names (code page 1250).
  const std::string path = WideToAnsi(folder / "żółw.bin"_cp);
  {
    TFileStream out(path, TFileStream::fmCreate);
    out.WriteBuffer("0123456789", 10);
    out.SetSize(4);
    EXPECT_EQ(out.Size(), 4);
    // A writer shares reading only: a second writer is refused.
    EXPECT_THROW(TFileStream(path, TFileStream::fmOpenReadWrite), EFOpenError);
    TFileStream reader(path, TFileStream::fmOpenRead);
    EXPECT_EQ(reader.Size(), 4);
  }
  TFileStream in(path, TFileStream::fmOpenRead);
  TMemoryStream copy;
  EXPECT_EQ(copy.CopyFrom(in, 0), 4);
  EXPECT_EQ(std::string(copy.Memory(), 4), "0123");
  try {
    TFileStream missing(WideToAnsi(folder / "missing"), TFileStream::fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_FALSE(e.Message().empty());
    EXPECT_EQ(e.Message().back(), '.');
  }
}

namespace {

// Counts its instances and records the order of destruction.
class TCounted : public TComponent {
public:
  TCounted(TComponent* owner, std::string id, std::vector<std::string>* log) : TComponent(owner), FLog(log) {
    SetName(std::move(id));
    ++Alive;
  }
  ~TCounted() override {
    --Alive;
    if (FLog) FLog->push_back(Name());
  }
  static int Alive;

  std::vector<std::string> Removed;

protected:
  void Notification(TComponent* component, TOperation operation) override {
    if (operation == TOperation::opRemove) Removed.push_back(component->Name());
  }

private:
  std::vector<std::string>* FLog;
};
int TCounted::Alive = 0;

}  // namespace

TEST(TComponent, OwnerFreesOwnedComponentsOnce) {
  std::vector<std::string> log;
  {
    auto owner = std::make_unique<TCounted>(nullptr, "owner", &log);
    TCounted* a = owner->Create<TCounted>("a", &log);
    TCounted* b = owner->Create<TCounted>("b", &log);
    b->Create<TCounted>("b1", &log);
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->FindComponent("B"), b);
    EXPECT_EQ(owner->FindComponent("b1"), nullptr);  // not owned directly
    delete a;                                         // leaves its owner's list
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(TCounted::Alive, 3);
  }
  EXPECT_EQ(TCounted::Alive, 0);
  // A derived destructor runs before its owned components go.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "owner", "b", "b1"}));
}

TEST(TComponent, FreeNotificationAndOwnershipMoves) {
  TCounted watcher(nullptr, "watcher", nullptr);
  TCounted first(nullptr, "first", nullptr);
  TCounted second(nullptr, "second", nullptr);
  auto* moving = first.Create<TCounted>("moving", nullptr);
  second.InsertComponent(moving);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(moving->Owner(), &second);
  watcher.FreeNotification(moving);
  second.RemoveComponent(moving);
  delete moving;
  EXPECT_EQ(watcher.Removed, (std::vector<std::string>{"moving"}));
}

// Ownership and menu trees stay trees: a component that would own itself,
// directly or through the components it owns, is refused (freeing it would
// recurse without end), and so is a menu item put under its own sub-items.
TEST(TComponent, NothingOwnsItselfOrItsOwner) {
  auto top = std::make_unique<TCounted>(nullptr, "top", nullptr);
  TCounted* middle = top->Create<TCounted>("middle", nullptr);
  TCounted* bottom = middle->Create<TCounted>("bottom", nullptr);
  EXPECT_THROW(bottom->InsertComponent(top.get()), EInvalidOperation);
  EXPECT_THROW(bottom->InsertComponent(middle), EInvalidOperation);
  EXPECT_THROW(middle->InsertComponent(middle), EInvalidOperation);
  EXPECT_EQ(top->Owner(), nullptr);
  EXPECT_EQ(middle->Owner(), top.get());
  EXPECT_EQ(bottom->ComponentCount(), 0);
  // Without the refusal the owners form a ring: broken here so that the
  // failure shows instead of a crash.
  if (top->Owner()) top->Owner()->RemoveComponent(top.get());
  if (middle->Owner() != top.get()) top->InsertComponent(middle);
  if (middle->Owner() == middle) middle->RemoveComponent(middle);
  // Moving under a component that is not below it still works.
  top->InsertComponent(bottom);
  EXPECT_EQ(bottom->Owner(), top.get());
  EXPECT_EQ(middle->ComponentCount(), 0);
  top.reset();
  EXPECT_EQ(TCounted::Alive, 0);
}

TEST(TMenuItem, AnItemCannotGoUnderItsOwnSubItems) {
  auto* a = new TMenuItem(nullptr);
  auto* b = new TMenuItem(nullptr);
  auto* c = new TMenuItem(nullptr);
  a->Add(b);
  b->Add(c);
  c->Add(a);
  b->Insert(0, a);
  a->Add(a);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(b->Parent(), a);
  EXPECT_EQ(c->Parent(), b);
  EXPECT_EQ(c->Count(), 0);
  EXPECT_EQ(b->Count(), 1);
  // Without the refusal a is its own ancestor: the ring is broken here so
  // that the failure shows instead of a crash.
  if (a->Parent()) a->Parent()->Remove(a);
  // Moving to a place that is not below it still works.
  c->Add(b);
  EXPECT_EQ(b->Parent(), a);
  a->Add(c);
  EXPECT_EQ(c->Parent(), a);
  EXPECT_EQ(a->Count(), 2);
  delete a;  // frees b and c with it
}

namespace {

int delivered = 0;

LRESULT WINAPI CountingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 7) ++delivered;
  return DefWindowProcW(w, m, wp, lp);
}

}  // namespace

TEST(TApplication, ProcessMessagesDispatchesPendingWork) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountingProc;
  wc.lpszClassName = L"VeltrimProbe";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, L"VeltrimProbe", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  PostMessageW(window, WM_USER + 7, 0, 0);
  PostMessageW(window, WM_USER + 7, 0, 0);
  Application().ProcessMessages();
  EXPECT_EQ(delivered, 2);

  // Terminate ends the loop that Run drives.
  PostMessageW(window, WM_USER + 7, 0, 0);
  Application().Terminate();
  Application().Run();
  EXPECT_TRUE(Application().Terminated());
  EXPECT_EQ(delivered, 3);
  Application().ResetTerminated();
  DestroyWindow(window);
}
