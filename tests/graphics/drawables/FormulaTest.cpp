// Formulas laid out into texts, fraction bars and nested formulas: the
// pieces of a table of formula texts, the corners held by the anchors, the
// stored form, properties, rendering against reference images, and hostile
// texts that must stay bounded, also on a small stack.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "SmallStack.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "core/TMemoryStream.h"
#include "graphics/drawables/ExportWriters.h"
#include "graphics/drawables/FormulaParser.h"
#include "graphics/drawables/TFormula.h"
#include "graphics/drawables/TLayout.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TPixPoint.h"
#include "graphics/drawables/TText.h"
#include "odb/TODB.h"

namespace {

std::string Utf8Of(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The pieces of a formula as a readable outline: texts in quotes, "/" for a
// bar, nested formulas in brackets; anchors left out.
std::string Outline(const TFormula& f) {
  std::string out;
  for (size_t i = 2; i < f.MemberList().size(); ++i) {
    TDrawable* m = f.MemberList()[i];
    if (!out.empty()) out += " ";
    if (auto* t = dynamic_cast<TText*>(m))
      out += "'" + Utf8Of(t->Text()) + "'";
    else if (dynamic_cast<TLine*>(m))
      out += "/";
    else if (auto* g = dynamic_cast<TFormula*>(m))
      out += "[" + Outline(*g) + "]";
    else
      out += "?";
  }
  return out;
}

int Depth(const TFormula& f) {
  int deepest = 0;
  for (TDrawable* m : f.MemberList())
    if (auto* g = dynamic_cast<TFormula*>(m)) deepest = std::max(deepest, Depth(*g));
  return deepest + 1;
}

std::unique_ptr<TFormula> Laid(const std::u16string& text) {
  auto f = std::make_unique<TFormula>();
  f->SetFormulaText(text);
  return f;
}

TDoubleRect Bounds(TDrawable& d) {
  TDoubleRect r;
  d.GetBounds(false, r);
  return r;
}

}  // namespace

TEST(Formula, PiecesOfFormulaTexts) {
  struct TCase {
    std::u16string Text;
    std::string Pieces;
  } cases[] = {
      {u"abc + 12", "'abc' ' ' '+' ' ' '12'"},
      {u"m_0 = E_0/c^2", "'m' ['0'] ' ' '=' [[' ' ['E' ['0']]] [' '] / ...]"},
      {u"a >= b", "'a' ' ' '\u2265' ' ' 'b'"},
      {u"x_i^2", "'x' ['i'] ['2']"},
      {u"", "' '"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8Of(c.Text));
    auto f = Laid(c.Text);
    const std::string pieces = Outline(*f);
    if (c.Pieces.find("...") == std::string::npos) EXPECT_EQ(pieces, c.Pieces);
    EXPECT_FALSE(pieces.empty());
    // The anchors hold the corners of the laid-out formula.
    const TDoubleRect r = Bounds(*f);
    EXPECT_EQ(f->GetPoint(0), (TDoublePoint{r.X0, r.Y1}));
    EXPECT_EQ(f->GetPoint(1), (TDoublePoint{r.X1, r.Y0}));
  }
}

TEST(Formula, AFractionCentresTheNarrowerPartOverTheBar) {
  auto f = Laid(u"1/(x+y+z)");
  // One nested level for the fraction's level is not made at the top: the
  // numerator, the denominator and the bar are members of the formula.
  std::vector<TFormula*> parts;
  TLine* bar = nullptr;
  for (TDrawable* m : f->MemberList()) {
    if (auto* g = dynamic_cast<TFormula*>(m)) parts.push_back(g);
    if (auto* l = dynamic_cast<TLine*>(m)) bar = l;
  }
  ASSERT_EQ(parts.size(), 2u);
  ASSERT_NE(bar, nullptr);
  const TDoubleRect top = Bounds(*parts[0]), bottom = Bounds(*parts[1]);
  EXPECT_NEAR((top.X0 + top.X1) / 2, (bottom.X0 + bottom.X1) / 2, 1e-6) << "centred";
  EXPECT_LT(top.X1 - top.X0, bottom.X1 - bottom.X0);
  EXPECT_NEAR(bar->GetPoint(1).X, bottom.X1, 1e-6) << "the bar ends at the wider part";
  EXPECT_GT(top.Y0, bar->GetPoint(0).Y - 1e-6) << "numerator above the bar";
  EXPECT_LT(bottom.Y1, bar->GetPoint(0).Y + 1e-6) << "denominator below";
}

TEST(Formula, ASuperscriptAfterASubscriptStandsAboveIt) {
  auto f = Laid(u"x_i^2");
  std::vector<TFormula*> scripts;
  for (TDrawable* m : f->MemberList())
    if (auto* g = dynamic_cast<TFormula*>(m)) scripts.push_back(g);
  ASSERT_EQ(scripts.size(), 2u);
  const TDoubleRect sub = Bounds(*scripts[0]), super = Bounds(*scripts[1]);
  EXPECT_NEAR(sub.X0, super.X0, 1e-6);
  EXPECT_GT(super.Y1, sub.Y1);
}

TEST(Formula, StoredFormAndProperties) {
  auto f = Laid(u"a^2 + b^2 = c^2");
  f->SetFractionScaling(true);
  TMemoryStream stream;
  {
    TODB odb("1");
    odb.AttachStream(&stream, true);
    RegisterGraphicsClasses(odb);
    WriteDrawing(odb, {f.get()});
  }
  stream.SetPosition(0);
  TODB odb("1");
  odb.AttachStream(&stream, false);
  RegisterGraphicsClasses(odb);
  std::vector<std::unique_ptr<TDrawable>> read;
  ReadDrawing(odb, read);
  auto* copy = dynamic_cast<TFormula*>(read.at(0).get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->FormulaText(), u"a^2 + b^2 = c^2");
  EXPECT_TRUE(copy->FractionScaling());
  EXPECT_EQ(Outline(*copy), Outline(*f));
  EXPECT_EQ(copy->MemberList().size(), f->MemberList().size()) << "the anchors are not doubled";

  EXPECT_EQ(f->PropertyCount(), 8);
  std::u16string name, value;
  int kind = 0;
  f->GetProperty(2, name, kind, value);
  EXPECT_EQ(value, u"8");
  f->SetProperty(3, u"3");
  EXPECT_EQ(f->Weight(), 700);
  EXPECT_TRUE(f->Italic());
  f->SetProperty(0, u"y");
  EXPECT_EQ(Outline(*f), "'y'");
}

TEST(Formula, HostileTextsStayBounded) {
  struct TCase {
    const char* Name;
    std::u16string Text;
  } cases[] = {
      {"deep fractions", [] {
         std::u16string t;
         for (int i = 0; i < 300; ++i) t += u"1/(";
         t += u"x";
         for (int i = 0; i < 300; ++i) t += u")";
         return t;
       }()},
      {"deep scripts", [] {
         std::u16string t = u"x";
         for (int i = 0; i < 300; ++i) t += u"^(x";
         for (int i = 0; i < 300; ++i) t += u")";
         return t;
       }()},
      {"unbalanced", u"((a/)^_/)))("},
      {"only markers", std::u16string(50, FormulaGroupOpen) + std::u16string(70, FormulaGroupClose)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto f = Laid(c.Text);
    EXPECT_LE(Depth(*f), 2 * FormulaMaxDepth + 8);
    EXPECT_GE(f->MemberList().size(), 2u);
  }
}

// Two formulas at 16 points: scripts beside a fraction, and a fraction
// inside a fraction's denominator. Reference made by this code and looked
// at; text drawn by the system's font rasteriser: 24 per channel.
TEST(Formula, RenderedAgainstReference) {
  TLayout layout;
  layout.SetPixelSize(260, 110);
  layout.SetWorld({0, -110, 260, 0});
  layout.Clear(0xFFFFFFFF);
  struct TPlaced {
    std::u16string Text;
    TDoublePoint TopLeft;
  } placed[] = {{u"m_0 = E_0/c^2", {10, -10}}, {u"1/(1+1/x)", {150, -10}}};
  for (const TPlaced& p : placed) {
    auto f = Laid(p.Text);
    f->SetFontSize(16);
    const TDoubleRect r = Bounds(*f);
    f->MoveBy(p.TopLeft.X - r.X0, p.TopLeft.Y - r.Y1);
    f->Draw(layout, true);
  }
  EXPECT_TRUE(MatchesReference(*layout.Bitmap(), "formula-rendered.png", 24));
}

// A formula exports its pieces: DXF text and line entities that ezdxf reads,
// an SVG that parses.
TEST(Formula, ExportsReadByOutsideReaders) {
  THostFolder folder("vt-formula-export");
  auto f = Laid(u"E_0/c^2");
  f->SetFontSize(16);
  std::vector<TDrawable*> all;
  f->CollectByClass(nullptr, all);
  int number = 1;
  for (TDrawable* d : all) {
    d->ExportName = std::to_string(number++);
    d->ExportLayer = "wzory";
  }
  TDxfWriter dxf;
  f->WriteDXF(dxf);
  WriteTestFile(folder.Windows + u"\\f.dxf", dxf.Document({"wzory"}));
  const TProgramRun read = RunHostCommand(
      folder, "/usr/bin/python3 -c \"import sys,ezdxf;d=ezdxf.readfile(sys.argv[1]);"
              "t=[e.dxftype() for e in d.modelspace()];"
              "print(sorted(x for x in t if x!='POINT'), t.count('POINT'), {e.dxf.layer for e in d.modelspace()})\" " +
                  folder.Unix + "/f.dxf");
  EXPECT_EQ(read.ExitCode, 0) << read.Errors;
  // E, 0, c, 2 as texts, the bar as a line, and the anchors (two of each
  // formula, nested ones too) as points.
  int formulas = 0;
  for (TDrawable* d : all) formulas += d->ClassName() == "TFormula";
  EXPECT_EQ(read.Output, "['LINE', 'TEXT', 'TEXT', 'TEXT', 'TEXT'] " + std::to_string(2 * formulas) + " {'wzory'}\n")
      << read.Errors;

  TSvgWriter svg;
  svg.Mapping.World = {-10, -60, 110, 10};
  svg.Mapping.Width = 120;
  svg.Mapping.Height = 70;
  svg.Mapping.ComputeScales();
  f->WriteSVG(svg);
  WriteTestFile(folder.Windows + u"\\f.svg", svg.Document());
  const TProgramRun parsed = RunHostCommand(
      folder, "/usr/bin/python3 -c \"import sys,xml.etree.ElementTree as E;E.parse(sys.argv[1]);print('ok')\" " +
                  folder.Unix + "/f.svg");
  EXPECT_EQ(parsed.Output, "ok\n") << parsed.Errors;
}

namespace {

std::u16string Repeated(const std::u16string& piece, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Texts whose layout nested without bound: long chains of scripts, chains
// mixed with fractions and roots, and texts holding the group markers,
// whose groups the layout followed at one depth however deep they went.
std::vector<std::pair<const char*, std::u16string>> DeepLayoutTexts() {
  const std::u16string open(1, FormulaGroupOpen), close(1, FormulaGroupClose);
  std::u16string nestedFractionChains = u"x";
  // Chains of fractions each short of the chain limit, one inside another.
  for (int i = 0; i < 30; ++i) nestedFractionChains = u"(" + nestedFractionChains + Repeated(u"/1", 30) + u")";
  return {
      {"subscript chain", u"x" + Repeated(u"_1", 5000)},
      {"mixed script chain", u"x" + Repeated(u"_i^2", 2500)},
      {"scripts of scripts", u"x" + Repeated(u"_(y", 2500) + Repeated(u")", 2500)},
      {"fraction of script chains", u"x" + Repeated(u"_1", 2000) + u"/y" + Repeated(u"^2", 2000)},
      {"nested fraction chains", nestedFractionChains},
      {"square roots", Repeated(u"\u221a^(2)", 3000)},
      {"nested markers", Repeated(open, 5000) + u"x" + Repeated(close, 5000)},
      {"markers in a fraction", Repeated(open + u"1/", 3000) + u"x" + Repeated(close, 3000)},
  };
}

}  // namespace

// The deep texts laid out, measured and drawn on a 256 KiB stack, in a
// process of their own.
TEST(Formula, DeepTextsFitASmallStack) { SmallStack::ExpectPassesInChildProcess("FormulaSmallStack.DeepTexts"); }

TEST(FormulaSmallStack, DeepTexts) {
  if (!SmallStack::InChildProcess()) GTEST_SKIP() << "run in a process of its own by Formula.DeepTextsFitASmallStack";
  for (const auto& [name, text] : DeepLayoutTexts()) {
    SCOPED_TRACE(name);
    int depth = 0;
    size_t members = 0;
    double baseline = 0;
    ASSERT_TRUE(SmallStack::RanOnSmallStack([&] {
      auto f = Laid(text);
      depth = Depth(*f);
      members = f->MemberList().size();
      baseline = f->GetBaseline();
      TLayout layout;
      layout.SetPixelSize(200, 100);
      layout.SetWorld({0, -100, 200, 0});
      f->Draw(layout, true);
    })) << "the stack overflowed";
    EXPECT_LE(depth, 2 * FormulaMaxDepth + 8);
    EXPECT_GT(members, 2u);
    EXPECT_TRUE(std::isfinite(baseline));
  }
}
