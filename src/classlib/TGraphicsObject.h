// The base of fonts, pens and brushes: a GDI object made on first use from
// the properties, dropped when a property changes, and a change event.
#pragma once

#include <windows.h>

#include "TEvent.h"
#include "TObject.h"
#include "common/TUniqueHandle.h"

class TGraphicsObject : public TPersistent {
public:
  TGraphicsObject() = default;
  TGraphicsObject(const TGraphicsObject&) = delete;
  TGraphicsObject& operator=(const TGraphicsObject&) = delete;

  // Raised after every change of a property.
  TNotifyEvent OnChange;

protected:
  // Drops the GDI object and raises OnChange.
  void Changed() {
    ReleaseHandle();
    OnChange(this);
  }
  void ReleaseHandle() { FHandle.Reset(); }
  TGdiObject<HGDIOBJ> FHandle;
};
