// Captions of labels and buttons: a small markup laid out word by word into
// text drawables.
//
//   <b> </b>  bold on (weight 700) / off (400)     <i> </i>  italic
//   <u> </u>  underline                            <s> </s>  strike-out
//   <h> </h>  heading: the font size times 1.5
//   <br>, CR, LF  line break (CR LF and LF CR count as one)
//   &lt; &gt;  the characters < and >              &nbsp;  a space inside a word
//
// Any other tag (from < to the next >) is dropped without changing the
// style; a < with no > after it (or another < first) is shown as it is.
// Every word and every space becomes a text drawable of its own; words are
// placed in lines that wrap at the width limit.
#pragma once

#include <limits>
#include <string>

#include "GCColors.h"
#include "classlib/GraphicsTypes.h"

class TFont;
class TDrawableGroup;

enum class TGCAlignment { aLeft, aRight, aCenter, aJustify };

// No wrapping.
constexpr double GCUnlimitedWidth = std::numeric_limits<double>::infinity();

// Replaces the group's content by the caption's words laid out from (0, 0)
// downwards (y up, so lines go to negative y): words fit on a line while
// its width stays within the limit (the first word of a line always fits).
// aRight is placed like aLeft; aCenter centres each line within the limit;
// aJustify stretches every line but the last of a paragraph to the limit.
// Every word gets a shadow of the radius (0: none) and the text colour; an
// empty caption gives one empty word, one line high.
void LayoutGCCaption(const std::u16string& text, double widthLimit, const TFont& font, TDrawableGroup& group,
                     int shadowRadius, TGCAlignment alignment, TColor textColour);
