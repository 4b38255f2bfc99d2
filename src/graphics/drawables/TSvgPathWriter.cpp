/*
 * Appends the path text of each outline taken to FText, shifted by (FDx, FDy), with a blank before
 * every outline but the first.
 */
#include "TSvgPathWriter.h"

void TSvgPathWriter::Take(const TPathOutline& outline) {
  if (!FText.empty()) FText += " ";
  FText += PathText(outline, FDx, FDy);
}
