#include "GalleryForm.h"

void AddEditSection(TGalleryForm& form) { (void)form; }
