#include "GalleryForm.h"

void AddTreeSection(TGalleryForm& form) { (void)form; }
