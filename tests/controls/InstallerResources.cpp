/*
 * Runs chrome_resource_dump.exe from the test executable's folder with the program, a host folder
 * for its output and the resource names, and then reads each name's .bin file back. A name whose
 * file cannot be loaded gets no entry in Bytes, and the exit code is kept whatever it is.
 */
#include "InstallerResources.h"

#include "TestSupport.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"

TInstallerResourceDump DumpInstallerResources(const std::u16string& program, const std::vector<std::string>& names) {
  TInstallerResourceDump dump;
  const THostFolder folder("chrome-resources");
  std::u16string exe = ExecutablePath();
  exe = exe.substr(0, exe.find_last_of(u'\\')) + u"\\chrome_resource_dump.exe";
  std::u16string commandLine = u"\"" + exe + u"\" \"" + program + u"\" \"" + folder.Windows + u"\"";
  for (const std::string& name : names) commandLine += u" " + AnsiToWide(name);
  dump.ExitCode = RunConsoleProgram(commandLine).ExitCode;
  for (const std::string& name : names) {
    TMemoryStream stream;
    if (LoadFileToStream(folder.Windows + u"\\" + AnsiToWide(name) + u".bin", stream))
      dump.Bytes[name] = std::string(stream.Memory(), static_cast<size_t>(stream.Size()));
  }
  return dump;
}
