// The resources of VeltrimSetup.exe as the system's resource functions give
// them: chrome_resource_dump loads it in a process of its own and writes
// each resource to a file, read here.
#pragma once

#include <map>
#include <string>
#include <vector>

struct TInstallerResourceDump {
  int ExitCode = -1;  // chrome_resource_dump's: 2 not loaded, 3 one missing
  std::map<std::string, std::string> Bytes;
};

TInstallerResourceDump DumpInstallerResources(const std::u16string& program, const std::vector<std::string>& names);
