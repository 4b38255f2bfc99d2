// The form layouts of the system: stored as resources of the executable,
// compressed with the ODB stream's compressed block (or plain); every
// form's class chain is read through the reader here, which the class
// library's form initialisation calls once it is installed.
#pragma once

#include <windows.h>

#include <string>

class TClassInfo;
class TComponent;
class TStream;

// Reads a form layout from the stream: a plain component stream (it starts
// with "TPF0") or one compressed block whose inflation is one. A damaged
// block raises the ODB stream's damaged-data error (EODBError).
void GCReadFormStream(TStream& stream, TComponent* component);
// Reads the RT_RCDATA resource of the name (module 0: the executable) into
// the component, plain or compressed; false, reading nothing, when there is
// no such resource.
bool ReadFormResource(const std::string& name, HMODULE module, TComponent* component);
// The class library's initialisation of a component from its class chain,
// each class's resource read by ReadFormResource; true when any was read.
bool GCInitInheritedComponent(TComponent* component, const TClassInfo& rootAncestor);

// Puts GCInitInheritedComponent in place of the class library's routine for
// every form constructed afterwards, and takes it out again.
void InstallFormResourceReader();
void RemoveFormResourceReader();
