// Start-up of every test program: a message box that no test expects fails
// the test instead of waiting for a click that never comes.
#include <windows.h>

#include "VeltrimTest.h"
#include "common/MessageBoxes.h"
#include "common/Win32Text.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetMessageBoxHandler([](HWND, const std::u16string& text, const std::string&, UINT) {
    ADD_FAILURE() << "unexpected message box: " << WideToUtf8(text);
    return IDCANCEL;
  });
  return RUN_ALL_TESTS();
}
