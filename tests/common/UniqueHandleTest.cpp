/*
 * Tests for the owning handle wrappers, which check kernel, search, registry, GDI and window-DC
 * handles through the system's own queries. Ownership moves with std::move and leaves the source
 * empty. A handle is closed once, when its last owner leaves scope or is reset, and failure values
 * are held as empty.
 */
#include "VeltrimTest.h"

#include <utility>

#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"

namespace {

// The query fails on a closed handle, so this shows whether a wrapper has closed it yet.
bool IsOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0;
}

// A manual-reset, unsignalled, unnamed event: a cheap kernel handle to own.
HANDLE NewEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

}  // namespace

// Three wrappers hold one event in turn; only the last owner closes it, at the end of the block.
TEST(TUniqueHandle, ClosesOnceWhateverPathTheHandleTakes) {
  HANDLE raw = NewEvent();
  {
    TKernelHandle first(raw);
    ASSERT_TRUE(first);
    TKernelHandle second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.Get(), raw);
    TKernelHandle third;
    third = std::move(second);
    EXPECT_TRUE(IsOpen(raw));
  }
  EXPECT_FALSE(IsOpen(raw));

  // Reset closes the old handle at once; Release hands the handle over.
  HANDLE kept = NewEvent();
  HANDLE replaced = NewEvent();
  {
    TKernelHandle handle(replaced);
    handle.Reset(kept);
    EXPECT_FALSE(IsOpen(replaced));
    EXPECT_EQ(handle.Release(), kept);
  }
  EXPECT_TRUE(IsOpen(kept));
  CloseHandle(kept);
}

TEST(TUniqueHandle, FailureValuesHoldNothing) {
  // CreateFileW fails with INVALID_HANDLE_VALUE, OpenProcess with null: both
  // are "none", and neither is closed.
  TKernelHandle missing(CreateFileW(W(u"C:\\no such folder\\no such file"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(missing);
  TKernelHandle none(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0));
  EXPECT_FALSE(none);
  // A search wrapper starts empty, and a Reset with a failed search leaves it empty.
  TFindHandle search;
  WIN32_FIND_DATAW data;
  search.Reset(FindFirstFileW(W(u"C:\\no such folder\\*"), &data));
  EXPECT_FALSE(search);
}

TEST(TUniqueHandle, ReceiveTakesAHandleFromAnOutParameter) {
  TRegistryKey key;
  // Receive gives the API a slot to write the opened key into, so the wrapper owns the key from
  // then on.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, W(u"Software"), 0, KEY_READ, key.Receive()), ERROR_SUCCESS);
  EXPECT_TRUE(key);
  DWORD subkeys = 0;
  EXPECT_EQ(RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
}

// The system reports type 0 for a deleted object, so both wrappers must free their objects at the
// end of the block.
TEST(TUniqueHandle, GdiObjectsAndMemoryDcsAreDeletedAtScopeEnd) {
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(GetObjectType(brush), 0u);
  ASSERT_NE(GetObjectType(dc), 0u);
  {
    TGdiObject<HBRUSH> ownedBrush(brush);
    TMemoryDc ownedDc(dc);
  }
  EXPECT_EQ(GetObjectType(brush), 0u);
  EXPECT_EQ(GetObjectType(dc), 0u);
}

TEST(TWindowDc, MovesItsContextAndGivesItBackOnce) {
  // A null window gives the screen's context. Reset hands it back and leaves the wrapper empty.
  TWindowDc screen(nullptr);
  ASSERT_TRUE(screen);
  const HDC dc = screen.Get();
  TWindowDc moved(std::move(screen));
  EXPECT_FALSE(screen);
  EXPECT_EQ(moved.Get(), dc);
  TWindowDc later;
  EXPECT_FALSE(later);
  later = std::move(moved);
  EXPECT_FALSE(moved);
  EXPECT_GT(GetDeviceCaps(later.Get(), BITSPIXEL), 0);
  later.Reset();
  EXPECT_FALSE(later);
}
