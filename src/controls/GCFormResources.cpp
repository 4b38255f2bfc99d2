/*
 * Reads form layouts from RT_RCDATA resources, either plain or inflated first. It puts that reader
 * into the class library's component-initialisation hook and keeps the earlier hook so it can be
 * put back.
 */
#include "GCFormResources.h"

#include <cstring>

#include "classlib/FormStreaming.h"
#include "classlib/TForm.h"
#include "classlib/TResourceStream.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"
#include "odb/TODB.h"

namespace {

TInitInheritedComponentHook PreviousHook = nullptr;
bool Installed = false;

}  // namespace

void GCReadFormStream(TStream& stream, TComponent* component) {
  // Peeks at four bytes and then rewinds, so both branches read the stream from where it started.
  const int64_t start = stream.Position();
  char signature[4] = {};
  const int64_t got = stream.Read(signature, sizeof signature);
  stream.SetPosition(start);
  if (got == sizeof signature && std::memcmp(signature, "TPF0", 4) == 0) {
    ReadComponent(stream, component);
    return;
  }
  // The block scope ends the ODB reader before the inflated copy is rewound and read.
  TMemoryStream inflated;
  {
    TODB odb("1");
    odb.AttachStream(&stream, false);
    odb.ReadCompressed(inflated);
  }
  inflated.SetPosition(0);
  ReadComponent(inflated, component);
}

bool ReadFormResource(const std::string& name, HMODULE module, TComponent* component) {
  if (!module) module = GetModuleHandleW(nullptr);
  const std::u16string wide = AnsiToWide(name);
  // Type 10 is RT_RCDATA. A missing resource returns false before any stream is opened.
  if (!FindResourceW(module, W(wide), MAKEINTRESOURCEW(10))) return false;
  TResourceStream stream(module, wide);
  GCReadFormStream(stream, component);
  return true;
}

bool GCInitInheritedComponent(TComponent* component, const TClassInfo& rootAncestor) {
  return ClassLibraryInitInheritedComponent(component, rootAncestor, ReadFormResource);
}

void InstallFormResourceReader() {
  // Without the flag, a second install would save GCInitInheritedComponent itself as the previous
  // hook, and removal could never restore the original.
  if (Installed) return;
  PreviousHook = SetInitInheritedComponentHook(GCInitInheritedComponent);
  Installed = true;
}

void RemoveFormResourceReader() {
  if (!Installed) return;
  SetInitInheritedComponentHook(PreviousHook);
  PreviousHook = nullptr;
  Installed = false;
}
