// Component streaming entry points: reading a component stream into a
// component, writing one, reading a form's resource, and the module lookups
// and global loading bracket of form creation.
#pragma once

#include <windows.h>

#include <string>

#include "TClassInfo.h"
#include "core/TStream.h"

class TComponent;

// Reads a "TPF0" stream from the stream's position into the component.
void ReadComponent(TStream& stream, TComponent* root);
// Writes the component and what it holds as a "TPF0" stream.
void WriteComponent(TStream& stream, TComponent* root);

// The class library's own reader of a form resource: reads the plain
// RT_RCDATA resource `name` of the module (0: the executable) into the
// component; false, reading nothing, when there is no such resource.
bool ClassLibraryReadFormResource(const std::string& name, HMODULE module, TComponent* component);

// The module that holds a class, and the module that holds its resources:
// the executable, in this system.
HMODULE FindClassHInstance(const TClassInfo& info);
HMODULE FindResourceHInstance(HMODULE instance);

// The loading bracket of form creation: components read while it is open
// get their Loaded calls from the reader itself; the bracket only counts.
void BeginGlobalLoading();
void NotifyGlobalLoading();
void EndGlobalLoading();
// The write lock of the global name space (one thread: a nesting counter).
class TGlobalNameSpaceLock {
public:
  TGlobalNameSpaceLock();
  ~TGlobalNameSpaceLock();
  static int Depth();
};
