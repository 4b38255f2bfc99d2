// A typeset formula: a text such as "m_0 = E_0/c^2" laid out into texts,
// fraction bars and nested formulas with subscripts, superscripts and
// fractions. A formula is a group: members 0 and 1 are its anchors (single
// points at the top-left and the bottom-right corner of a laid-out
// formula), the members from 2 on the laid-out pieces, rebuilt by every
// Relayout.
#pragma once

#include <cstdint>
#include <string>

#include "TDrawableGroup.h"

class TText;
class TLine;

class TFormula : public TSerializeableOf<TFormula, TDrawableGroup> {
public:
  static const char* StaticClassName() { return "TFormula"; }

  // The two anchors, the default font.
  TFormula();

  // Font name, size and pen colour assigned; the style and the fraction
  // scaling recorded.
  void CopyFormulaAttributes(const TFormula& from);
  void SetTextFont(const std::u16string& name, int32_t weight, bool strikeOut, bool underline, bool italic, double size);
  void SetFontSize(double size);
  void SetFontName(const std::u16string& name);
  void SetFormulaText(const std::u16string& text);
  void SetFractionScaling(bool value);
  // Lays the formula out again from its text, its top-left corner staying
  // where it was.
  void Relayout();

  const std::u16string& FormulaText() const { return FText; }
  const std::u16string& FontName() const { return FFontName; }
  double FontSize() const { return FSize; }
  int32_t Weight() const { return FWeight; }
  bool Italic() const { return FItalic; }
  bool Underline() const { return FUnderline; }
  bool StrikeOut() const { return FStrikeOut; }
  bool FractionScaling() const { return FFractionScaling; }
  double MidLine() const { return FMidLine; }
  double BottomLine() const { return FBottomLine; }
  double TopLine() const { return FTopLine; }

  void Store(TODB& odb) override;
  void Load(TODB& odb, int classVersion) override;
  void SetPoint(int index, TDoublePoint point) override;
  void DrawGrips(TLayout& layout) override;
  void MakeCurve(int index) override;
  void Ungroup() override;
  double GetBaseline() const override;
  int PropertyCount() const override;
  void GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) override;
  void SetProperty(int index, const std::u16string& value) override;

private:
  // Lays out one level: the text at the depth (of scripts and fractions,
  // which sets the size), the level (of every nesting, groups too, which
  // bounds the recursion), the carry of a subscript that a superscript may
  // stand above.
  void LayoutFormula(const std::u16string& text, int depth, int level, double& carry, bool parenthesise);
  void LayoutSequence(const std::u16string& text, int depth, int level, double& carry, double size);
  void LayoutFraction(const std::u16string& text, size_t bar, int depth, int level, bool parenthesise, double size,
                      TText* first);
  TText* AddText(double size, const std::u16string& text);
  TFormula* AddNested(bool scripted);
  TLine* FindFractionBar() const;
  TText* TextAtHeight(double y) const;

  std::u16string FFontName = u"Times New Roman";
  double FSize = 8.0;
  std::u16string FText;
  double FMidLine = 0, FBottomLine = 0, FTopLine = 0;
  bool FItalic = false, FUnderline = false, FStrikeOut = false;
  bool FFractionScaling = false;
  int32_t FWeight = 400;
};
