#include "FormStreaming.h"

#include "TComponent.h"
#include "TReader.h"
#include "TResourceStream.h"
#include "TWriter.h"
#include "common/Win32Text.h"

namespace {
int GlobalLoadingLevel = 0;
int NameSpaceDepth = 0;
}  // namespace

void ReadComponent(TStream& stream, TComponent* root) {
  TReader reader(stream);
  reader.ReadRootComponent(root);
}

void WriteComponent(TStream& stream, TComponent* root) {
  TWriter writer(stream);
  writer.WriteRootComponent(root);
}

bool ClassLibraryReadFormResource(const std::string& name, HMODULE module, TComponent* component) {
  if (!module) module = GetModuleHandleW(nullptr);
  const std::u16string wide = AnsiToWide(name);
  if (!FindResourceW(module, W(wide), MAKEINTRESOURCEW(10))) return false;
  TResourceStream stream(module, wide);
  ReadComponent(stream, component);
  return true;
}

HMODULE FindClassHInstance(const TClassInfo&) { return GetModuleHandleW(nullptr); }
HMODULE FindResourceHInstance(HMODULE instance) { return instance; }

void BeginGlobalLoading() { ++GlobalLoadingLevel; }
void NotifyGlobalLoading() {}
void EndGlobalLoading() {
  if (GlobalLoadingLevel > 0) --GlobalLoadingLevel;
}

TGlobalNameSpaceLock::TGlobalNameSpaceLock() { ++NameSpaceDepth; }
TGlobalNameSpaceLock::~TGlobalNameSpaceLock() { --NameSpaceDepth; }
int TGlobalNameSpaceLock::Depth() { return NameSpaceDepth; }
