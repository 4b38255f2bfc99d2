#include "GalleryForm.h"

void AddPanelSection(TGalleryForm& form) { (void)form; }
