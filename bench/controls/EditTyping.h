// The typing figure of the toolkit bench.
#pragma once

#include "GalleryForm.h"

// Prints the median time of typing one character into the gallery's
// "EditPlain" (the system's edit control takes it, the edit box's change
// and the root's repaint follow) as a ratio to fullRender (seconds), over
// `rounds`, and how many other toolkit controls were asked to rebuild.
void BenchEditTyping(TGalleryForm& form, double fullRender, int rounds);
