// The tree-scroll figure of the toolkit bench.
#pragma once

#include "GalleryForm.h"

// Prints the median time of scrolling the gallery's "BigTree" by one page
// (scroll and render) as a ratio to fullRender (seconds), over `rounds`.
void BenchTreeScroll(TGalleryForm& form, double fullRender, int rounds);
