// The window layouts inside VeltrimSetup.exe (read back with the system's
// resource functions), damaged compressed layouts, GCCreateForm (translated,
// tab order by position, chrome only when asked) and the chrome itself in
// real windows: caption panel and buttons by border icons, the hook, the
// shadow window and its masks.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "InstallerResources.h"
#include "VeltrimTest.h"
#include "ToolkitFixture.h"
#include "classlib/TApplication.h"
#include "classlib/TPngImage.h"
#include "classlib/TPngImageList.h"
#include "common/Win32Text.h"
#include "controls/GCCommonForm.h"
#include "controls/TBF.h"
#include "controls/TCF.h"
#include "controls/TGCButton.h"
#include "controls/TGCForm.h"
#include "controls/TGCLabel.h"
#include "installer/TLicenseForm.h"
#include "installer/TSetupMainForm.h"
#include "controls/TGCPanel.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "localisation/GCLocalisation.h"
#include "odb/ODBErrors.h"
#include "odb/TODB.h"

namespace {

// The tests below rely on the layout this class is read from: a client area of 360 x 200, CloseBtn
// at top 10, and CloseBtn and NextButton in one row above LowerButton.
class TChromeTestForm : public TForm {
public:
  explicit TChromeTestForm(TComponent* owner) : TForm(owner) {}
  VELTRIM_CLASS_INFO_DECL()
  TGCLabel* CopyLabel = nullptr;
  TGCButton* NextButton = nullptr;
  TGCButton* CloseBtn = nullptr;
  TGCButton* LowerButton = nullptr;
};
// The reader binds components to these pointers by the published names, so each name must match a
// component in the layout. Until the reader binds them, the pointers stay null.
VELTRIM_CLASS_INFO_IMPL(TChromeTestForm, TForm, [](TPublisher<TChromeTestForm>& p) {
  p.Field("CopyLabel", &TChromeTestForm::CopyLabel);
  p.Field("NextButton", &TChromeTestForm::NextButton);
  p.Field("CloseBtn", &TChromeTestForm::CloseBtn);
  p.Field("LowerButton", &TChromeTestForm::LowerButton);
})

// A form that offers what the popup's layout names (its key handler); the
// popup's own class is not linked here: its unit pulls in classes that
// register themselves while static objects are made, which builds
// TControl's class information too early for Align and Anchors to read.
class TPopupLayoutForm : public TForm {
public:
  explicit TPopupLayoutForm(TComponent* owner) : TForm(owner) {}
  VELTRIM_CLASS_INFO_DECL()
  void FormKeyDown(TObject*, uint16_t&, TShiftState) {}
};
// Only the handler is published: the resource test reads the TGCPOPUPFORM layout into this class
// and binds no fields.
VELTRIM_CLASS_INFO_IMPL(TPopupLayoutForm, TForm, [](TPublisher<TPopupLayoutForm>& p) {
  p.Method("FormKeyDown", &TPopupLayoutForm::FormKeyDown);
})

// The unit started for the whole program, as the installer starts it.
struct TUnitStarted {
  TUnitStarted() { InitializeGCCommonForm(); }
  ~TUnitStarted() { FinalizeGCCommonForm(); }
};

// A function-local static, so the first test to call this starts the unit and it stays started
// until static objects are destroyed at exit. Every test calls it first, so the order the tests
// run in does not matter.
void StartUnit() { static TUnitStarted started; }

// Joins the path under VELTRIM_BUILD_DIR and turns each '/' into '\', so "bin/VeltrimSetup.exe"
// becomes the build folder followed by "\bin\VeltrimSetup.exe", then widens it with AnsiToWide.
std::u16string BuildPath(const std::string& relative) {
  std::string path = std::string(VELTRIM_BUILD_DIR) + "/" + relative;
  for (char& c : path)
    if (c == '/') c = '\\';
  return AnsiToWide(path);
}

// The resource names to dump, in the order the resource test visits them. That test picks a form
// class for each name and uses plain TForm for any name it does not list.
const char* const InstallerForms[] = {"TSETUPMAINFORM", "TLICENSEFORM", "TLOCALISATIONFORM", "TGCFORM",
                                      "TGCPOPUPFORM",   "TCF",          "TBF"};

// The seven layouts of VeltrimSetup.exe, read once.
struct TInstallerResources {
  // DumpInstallerResources returns an exit code and a map from each name to its resource bytes.
  // All seven are read in one run.
  TInstallerResources()
      : Run(DumpInstallerResources(BuildPath("bin/VeltrimSetup.exe"),
                                   std::vector<std::string>(std::begin(InstallerForms), std::end(InstallerForms)))) {}
  // The bytes of one resource (empty when it was not there).
  std::string Bytes(const char* name) const {
    // A missing name yields an empty string. Callers guard against it with size checks before they
    // read the header.
    const auto found = Run.Bytes.find(name);
    return found == Run.Bytes.end() ? std::string() : found->second;
  }
  TInstallerResourceDump Run;
};

const TInstallerResources& Installer() {
  // Built on first use and shared by every test, so the executable is dumped only once per run.
  static const TInstallerResources resources;
  return resources;
}

// The bytes are written and then the position is set back to 0, so whatever reads the returned
// stream starts at the first byte.
TMemoryStream StreamOf(const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return stream;
}

// The English translation in force for the time of a test.
struct TEnglish {
  // ResetLocalisation follows each path change so the new path takes effect. The destructor clears
  // the path, so later tests see no translation.
  TEnglish() {
    SetTranslationFilePath(BuildPath("translations/VeltrimRS_EN"));
    ResetLocalisation();
  }
  ~TEnglish() {
    SetTranslationFilePath(u"");
    ResetLocalisation();
  }
};

// Every form made by a test goes at its end.
struct TForms {
  // Forms are deleted newest first, so a form made later, such as an owned one, goes before those
  // made earlier.
  ~TForms() {
    for (auto it = Forms.rbegin(); it != Forms.rend(); ++it) delete *it;
  }
  // Made records the pointer and returns it unchanged, so it can wrap a creation call inline.
  template <class T>
  T* Made(T* form) {
    Forms.push_back(form);
    return form;
  }
  std::vector<TForm*> Forms;
};

// GCCreateForm fills the pointer through its reference. The flag chooses whether the chrome is
// applied.
TChromeTestForm* MakeTestForm(TForms& forms, bool chrome) {
  TChromeTestForm* form = nullptr;
  GCCreateForm(form, chrome);
  return forms.Made(form);
}

// The names come in the panel's Controls order, and the tests compare that order exactly.
std::vector<std::string> NamesOf(TWinControl& panel) {
  std::vector<std::string> names;
  for (int i = 0; i < panel.ControlCount(); ++i) names.push_back(panel.Controls(i)->Name());
  return names;
}

}  // namespace

// Each resource must be the packed form: two 32-bit sizes, then deflate data. TODB must inflate it
// to exactly the raw size and a TPF0 stream, and the reader must take the packed bytes directly.
TEST(InstallerFormResources, AllSevenAreStoredCompressedAndReadByTheClassLibrary) {
  StartUnit();
  const TInstallerResources& installer = Installer();
  ASSERT_EQ(installer.Run.ExitCode, 0) << "chrome_resource_dump on bin/VeltrimSetup.exe (2: not loaded, 3: a resource missing)";
  for (const char* name : InstallerForms) {
    SCOPED_TRACE(name);
    const std::string bytes = installer.Bytes(name);
    ASSERT_GT(bytes.size(), 8u);
    // A plain layout starts with the "TPF0" signature; a packed one starts with its size header
    // instead.
    EXPECT_NE(bytes.substr(0, 4), "TPF0") << "stored compressed";
    // Integer C, Integer R, then C bytes of deflate filling the resource.
    int32_t packedSize = 0, rawSize = 0;
    // memcpy reads the two 4-byte header integers in the machine's byte order, free of any
    // alignment requirement on the string's data.
    std::memcpy(&packedSize, bytes.data(), 4);
    std::memcpy(&rawSize, bytes.data() + 4, 4);
    EXPECT_EQ(static_cast<size_t>(packedSize) + 8, bytes.size());
    TMemoryStream source = StreamOf(bytes), inflated;
    {
      // TODB lives in its own scope, so it is gone before the source position is checked. Its
      // argument is passed through as it stands.
      TODB odb("1");
      odb.AttachStream(&source, false);
      odb.ReadCompressed(inflated);
    }
    // The inflater must consume the whole resource, with nothing left after the deflate data.
    EXPECT_EQ(source.Position(), source.Size());
    EXPECT_EQ(inflated.Size(), rawSize);
    ASSERT_GT(inflated.Size(), 4);
    EXPECT_EQ(std::string(inflated.Memory(), 4), "TPF0");
    // The class library reads it into its form.
    std::unique_ptr<TForm> form;
    // Each layout goes into a class that publishes what that layout refers to, so binding its
    // fields and events can succeed.
    if (std::string(name) == "TGCFORM")
      form.reset(new TGCForm(nullptr));
    else if (std::string(name) == "TBF")
      form.reset(new TBF(nullptr));
    else if (std::string(name) == "TGCPOPUPFORM")
      form.reset(new TPopupLayoutForm(nullptr));
    else if (std::string(name) == "TCF")
      form.reset(new TCF(nullptr));
    else if (std::string(name) == "TSETUPMAINFORM")
      form.reset(new TSetupMainForm(nullptr, TSetupMode::smInstall, TProcedureSettings{}));
    else if (std::string(name) == "TLICENSEFORM")
      form.reset(new TLicenseForm(nullptr));
    else
      form.reset(new TForm(nullptr));
    // The reader gets the packed bytes, not the inflated ones, so it must recognise and unpack
    // them itself.
    TMemoryStream packed = StreamOf(bytes);
    EXPECT_NO_THROW(GCReadFormStream(packed, form.get()));
    EXPECT_FALSE(form->Name().empty());
  }
  // The reader through the resource functions: this program's own layouts
  // (compressed as the installer's), and none for a name that is not there.
  TGCForm own(nullptr);
  // Reads this test program's own TGCFORM resource by name, then checks that the caption panel was
  // bound.
  EXPECT_TRUE(ReadFormResource("TGCFORM", nullptr, &own));
  EXPECT_NE(own.WindowCaptionPanel, nullptr);
  EXPECT_FALSE(ReadFormResource("TNOSUCHFORM", nullptr, nullptr));
}

TEST(InstallerFormResources, TemplateAndShadowLayoutsHoldWhatTheChromeCopies) {
  StartUnit();
  const TInstallerResources& installer = Installer();
  // The template's caption panel stores its children as Minimize, Maximize, Close and then the
  // label. A chromed form's copy puts the label first, as the GCCreateForm test shows.
  TGCForm tpl(nullptr);
  TMemoryStream gcForm = StreamOf(installer.Bytes("TGCFORM"));
  GCReadFormStream(gcForm, &tpl);
  ASSERT_NE(tpl.WindowCaptionPanel, nullptr);
  EXPECT_EQ(tpl.WindowCaptionPanel->Height(), 29);
  EXPECT_EQ(tpl.WindowCaptionPanel->Borders(), static_cast<TGCBorders>(bkBottom));
  EXPECT_EQ(NamesOf(*tpl.WindowCaptionPanel),
            (std::vector<std::string>{"MinimizeButton", "MaximizeButton", "CloseButton", "WindowCaptionLabel"}));
  EXPECT_EQ(tpl.MaximizeButton->WideCaption(), u"\u25A1");
  EXPECT_EQ(tpl.MinimizeButton->Margins().Left(), 12);
  EXPECT_EQ(tpl.WindowCaptionLabel->ShadowRadius(), 3);
  TBF shadow(nullptr);
  TMemoryStream shadowForm = StreamOf(installer.Bytes("TBF"));
  GCReadFormStream(shadowForm, &shadow);
  ASSERT_NE(shadow.Shadows, nullptr);
  // Each mask is 20 x 20, the same 20 pixels by which the shadow window extends past the form on
  // each side later on.
  ASSERT_EQ(shadow.Shadows->Count(), 8);
  for (int i = 0; i < 8; ++i) {
    ASSERT_NE(shadow.Shadows->Image(i), nullptr);
    EXPECT_EQ(shadow.Shadows->Image(i)->Width(), 20);
    EXPECT_EQ(shadow.Shadows->Image(i)->Height(), 20);
  }
}

TEST(InstallerFormResources, DamagedCompressedLayoutsFailCleanly) {
  StartUnit();
  const std::string packed = Installer().Bytes("TGCFORM");
  ASSERT_GT(packed.size(), 12u);
  // Copies the packed bytes and overwrites them starting at `at`. For example, with(4, {0x10, 0,
  // 0, 0}) sets the raw size to 16, and with(0, {0x00, 0x10, 0x00, 0x00}) sets the packed size to
  // 4096.
  const auto with = [&](size_t at, std::initializer_list<uint8_t> values) {
    std::string b = packed;
    for (uint8_t v : values) b[at++] = static_cast<char>(v);
    return b;
  };
  // Keeps the 8-byte header and fills everything after it with 0xFF.
  std::string deflate = packed;
  for (size_t i = 8; i < deflate.size(); ++i) deflate[i] = static_cast<char>(0xFF);
  // "truncated" drops the last 7 bytes, so the stream is shorter than its header's packed size.
  // The all-0xFF header reads as -1.
  const std::pair<const char*, std::string> cases[] = {
      {"truncated", packed.substr(0, packed.size() - 7)},
      {"compressed size larger than the resource", with(0, {0x00, 0x10, 0x00, 0x00})},
      {"raw size smaller than the stream", with(4, {0x10, 0, 0, 0})},
      {"raw size larger than the stream", with(4, {0x00, 0x00, 0x01, 0x00})},
      {"negative sizes", with(0, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"bad deflate", deflate},
  };
  for (const auto& [label, bytes] : cases) {
    SCOPED_TRACE(label);
    TMemoryStream stream = StreamOf(bytes);
    TGCForm form(nullptr);
    // A read that returns is itself a failure. Only EODBError is caught here, so any other
    // exception fails the test.
    try {
      GCReadFormStream(stream, &form);
      ADD_FAILURE() << "a damaged layout was read";
    } catch (const EODBError& e) {
      EXPECT_EQ(e.Message(), "Dane w nieznanym formacie lub uszkodzone.");
    }
    // This is checked on both paths, so a throw must not leave controls from a partly read layout
    // behind.
    EXPECT_EQ(form.ControlCount(), 0) << "nothing is left of a damaged layout";
  }
  // The same resource stored plain still loads.
  TMemoryStream source = StreamOf(packed), plain;
  {
    // Inflated into `plain`, the layout becomes an ordinary TPF0 stream. The reader must still
    // accept that form.
    TODB odb("1");
    odb.AttachStream(&source, false);
    odb.ReadCompressed(plain);
  }
  // Writing moved plain's position, so it is rewound before reading.
  plain.SetPosition(0);
  TGCForm form(nullptr);
  GCReadFormStream(plain, &form);
  EXPECT_NE(form.WindowCaptionPanel, nullptr);
}

TEST(GCCreateFormTest, TranslatesSortsTabsAndAppliesChromeOnlyWhenAsked) {
  StartUnit();
  TEnglish english;
  TForms forms;
  // Without chrome the form keeps its sizeable border and gets no caption panel and no hook. Its
  // captions come from the English translation, and tab order follows position.
  TChromeTestForm* plain = MakeTestForm(forms, false);
  EXPECT_EQ(plain->Caption(), "Installation");
  EXPECT_EQ(plain->CopyLabel->Caption(), u"Copy");
  EXPECT_EQ(plain->NextButton->WideCaption(), u"Next");
  EXPECT_EQ(plain->CloseBtn->WideCaption(), u"Close");
  // Reading order: the two buttons of the top row, left first, then the one below.
  EXPECT_EQ(plain->CloseBtn->TabOrder(), 0);
  EXPECT_EQ(plain->NextButton->TabOrder(), 1);
  EXPECT_EQ(plain->LowerButton->TabOrder(), 2);
  EXPECT_EQ(plain->BorderStyle(), TFormBorderStyle::bsSizeable);
  EXPECT_EQ(plain->FindComponent("WindowCaptionPanel"), nullptr);
  EXPECT_EQ(TGCFormWndProc::Of(plain), nullptr);

  // With chrome the border becomes bsNone and the form grows by the 29-pixel panel. Its controls
  // shift down by the same amount, so CloseBtn at top 10 ends at 39.
  TChromeTestForm* chrome = MakeTestForm(forms, true);
  EXPECT_EQ(chrome->BorderStyle(), TFormBorderStyle::bsNone);
  auto* panel = dynamic_cast<TGCPanel*>(chrome->FindComponent("WindowCaptionPanel"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(NamesOf(*panel), (std::vector<std::string>{"WindowCaptionLabel", "MinimizeButton", "MaximizeButton", "CloseButton"}));
  EXPECT_EQ(chrome->ClientHeight(), 200 + 29) << "the form grows by the caption panel";
  EXPECT_EQ(chrome->ClientWidth(), 360);
  EXPECT_EQ(chrome->CloseBtn->Top(), 10 + 29) << "its controls move down by it";
  EXPECT_NE(TGCFormWndProc::Of(chrome), nullptr);
  // Applying chrome leaves a template form behind. It has no owner and is not the application's
  // main form.
  ASSERT_NE(GCFormTemplate(), nullptr);
  EXPECT_EQ(Application().MainForm() == GCFormTemplate(), false) << "the template is nobody's main window";
  EXPECT_EQ(GCFormTemplate()->Owner(), nullptr);
  // The caption panel's buttons come before the form's own in the tab order.
  EXPECT_LT(chrome->CloseBtn->TabOrder(), chrome->LowerButton->TabOrder());
}

TEST(ChromeTest, CaptionButtonsFollowTheBorderIcons) {
  StartUnit();
  // Maps border icons to the buttons that stay in the panel. With no icons, only Close remains,
  // and it is disabled.
  struct TCase {
    TBorderIcons Icons;
    std::vector<std::string> Buttons;
    bool CloseEnabled;
  } cases[] = {
      {biSystemMenu | biMinimize | biMaximize, {"MinimizeButton", "MaximizeButton", "CloseButton"}, true},
      {biSystemMenu, {"CloseButton"}, true},
      {biSystemMenu | biMaximize, {"MaximizeButton", "CloseButton"}, true},
      {0, {"CloseButton"}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Icons);
    TForms forms;
    TChromeTestForm* form = forms.Made(TForm::Create<TChromeTestForm>(nullptr));
    form->SetBorderIcons(c.Icons);
    ApplyGCChrome(form);
    // A second call must not add another panel or grow the form again. That is why exactly one
    // panel and a height of 229 (200 + 29) are expected.
    ApplyGCChrome(form);  // twice: nothing more
    auto* panel = dynamic_cast<TGCPanel*>(form->FindComponent("WindowCaptionPanel"));
    ASSERT_NE(panel, nullptr);
    std::vector<std::string> buttons;
    for (const std::string& name : NamesOf(*panel))
      if (name != "WindowCaptionLabel") buttons.push_back(name);
    EXPECT_EQ(buttons, c.Buttons);
    int panels = 0;
    // Counts the panel among the form's direct children; each comparison adds 0 or 1.
    for (int i = 0; i < form->ControlCount(); ++i) panels += form->Controls(i) == panel;
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(form->ClientHeight(), 229) << "the form grew once";
    // In every case the Close button is a 50-pixel speed button with the caption "x".
    auto* close = dynamic_cast<TGCButton*>(panel->FindComponent("CloseButton"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->Enabled(), c.CloseEnabled);
    EXPECT_EQ(close->WideCaption(), u"x");
    EXPECT_TRUE(close->SpeedButton());
    EXPECT_EQ(close->Width(), 50);
  }
}

TEST(ChromeTest, BorderlessFormsAreOnlyHookedAndCaptionsReachTheTitle) {
  StartUnit();
  TForms forms;
  // A bsNone form gets the hook but no panel, so its client height stays at 200.
  TChromeTestForm* borderless = forms.Made(TForm::Create<TChromeTestForm>(nullptr));
  borderless->SetBorderStyle(TFormBorderStyle::bsNone);
  ApplyGCChrome(borderless);
  EXPECT_EQ(borderless->FindComponent("WindowCaptionPanel"), nullptr);
  EXPECT_EQ(borderless->ClientHeight(), 200) << "keeps its look";
  EXPECT_NE(TGCFormWndProc::Of(borderless), nullptr) << "but is hooked";

  TChromeTestForm* chrome = forms.Made(TForm::Create<TChromeTestForm>(nullptr));
  ApplyGCChrome(chrome);
  // The caption is set after ApplyGCChrome, so the panel's label has to follow later caption
  // changes.
  chrome->SetCaption("Umowa licencyjna");
  auto* panel = dynamic_cast<TWinControl*>(chrome->FindComponent("WindowCaptionPanel"));
  ASSERT_NE(panel, nullptr);
  auto* label = dynamic_cast<TGCLabel*>(panel->FindComponent("WindowCaptionLabel"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Caption(), u"Umowa licencyjna");
}

// The windows below one, in z-order, up to the first of the wanted ones.
HWND FirstBelow(HWND from, std::initializer_list<HWND> wanted) {
  // Walks down the z-order from the window just below `from` and returns the first window that is
  // in `wanted`, or null at the bottom. With {main, mainShadow}, this tells which of the two lies
  // higher.
  for (HWND h = GetWindow(from, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT))
    for (HWND w : wanted)
      if (h == w) return h;
  return nullptr;
}

TEST(ChromeTest, AShadowLiesDirectlyBelowItsFormAndUnderEveryWindowTheFormOwns) {
  StartUnit();
  TForms forms;
  // Each shadow must sit directly below its form. The owned window's shadow belongs to the main
  // window, and the main window stays above its own shadow.
  TChromeTestForm* main = forms.Made(TForm::Create<TChromeTestForm>(nullptr));
  ApplyGCChrome(main);
  main->Show();
  TGCFormWndProc* mainHook = TGCFormWndProc::Of(main);
  ASSERT_NE(mainHook, nullptr);
  // The shadow appears after showing, through messages, so the test pumps until the hook reports
  // one.
  ASSERT_TRUE(PumpUntil([&] { return mainHook->Shadow() != nullptr; }));
  // A chrome window the main window owns, as the licence window is, over it.
  TChromeTestForm* owned = forms.Made(TForm::Create<TChromeTestForm>(nullptr));
  ApplyGCChrome(owned);
  // For a top-level window GWLP_HWNDPARENT sets the owner, as the following GW_OWNER check
  // confirms.
  SetWindowLongPtrW(owned->Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(main->Handle()));
  ASSERT_EQ(GetWindow(owned->Handle(), GW_OWNER), main->Handle());
  SetWindowPos(owned->Handle(), nullptr, 60, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  owned->Show();
  TGCFormWndProc* ownedHook = TGCFormWndProc::Of(owned);
  ASSERT_NE(ownedHook, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return ownedHook->Shadow() != nullptr; }));
  const HWND mainShadow = mainHook->Shadow()->Handle();
  const HWND ownedShadow = ownedHook->Shadow()->Handle();
  // Labels the visible top-level windows from top to bottom, so a failed check prints the whole
  // stacking order.
  const auto order = [&] {
    std::string text;
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
      if (!IsWindowVisible(h)) continue;
      text += h == main->Handle() ? "main " : h == owned->Handle() ? "owned " : h == mainShadow ? "main-shadow " :
              h == ownedShadow ? "owned-shadow " : "other ";
    }
    return text;
  };
  const auto expectOrder = [&](const char* when) {
    SCOPED_TRACE(order());
    EXPECT_EQ(GetWindow(main->Handle(), GW_HWNDNEXT), mainShadow) << when;
    EXPECT_EQ(GetWindow(owned->Handle(), GW_HWNDNEXT), ownedShadow) << when;
    // From the owned window down, the main window comes before its shadow.
    EXPECT_EQ(FirstBelow(owned->Handle(), {main->Handle(), mainShadow}), main->Handle()) << when;
    // The owned window's shadow takes the owned window's owner, matching the rule checked for a
    // lone form's shadow.
    EXPECT_EQ(GetWindow(ownedShadow, GW_OWNER), main->Handle()) << when;
  };
  // Placed again once the system has shown and activated the owned window.
  PumpUntil([&] { return GetWindow(owned->Handle(), GW_HWNDNEXT) == ownedShadow; }, 2000);
  // The wait above may run out without failing; a wrong order then shows up in these checks.
  expectOrder("both shown");
  // The main window raised, moved and shown again: the order holds.
  SetWindowPos(main->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // A predicate that is never true makes PumpUntil simply pump messages for 200 ms.
  PumpUntil([] { return false; }, 200);
  expectOrder("the main window raised");
  SetWindowPos(main->Handle(), nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // No pumping follows the move, so the order must already hold when SetWindowPos returns.
  expectOrder("the main window moved");
  // Hiding drops the shadow; showing again makes one whose handle may differ, so it is read
  // afresh.
  owned->Hide();
  PumpUntil([] { return false; }, 200);
  owned->Show();
  ASSERT_TRUE(PumpUntil([&] { return ownedHook->Shadow() != nullptr; }));
  const HWND shownAgain = ownedHook->Shadow()->Handle();
  EXPECT_EQ(GetWindow(owned->Handle(), GW_HWNDNEXT), shownAgain);
  EXPECT_EQ(FirstBelow(owned->Handle(), {main->Handle(), mainShadow}), main->Handle());
}

TEST(ChromeTest, ShadowShowsWithTheFormGoesWhenMaximisedAndWithTheForm) {
  StartUnit();
  TForms forms;
  TChromeTestForm* form = forms.Made(TForm::Create<TChromeTestForm>(nullptr));
  ApplyGCChrome(form);
  TGCFormWndProc* hook = TGCFormWndProc::Of(form);
  ASSERT_NE(hook, nullptr);
  // The hook creates no shadow before the form is first shown.
  EXPECT_EQ(hook->Shadow(), nullptr) << "no shadow while hidden";
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return hook->Shadow() != nullptr; }));
  TBF* shadow = hook->Shadow();
  RECT formRect{}, shadowRect{};
  GetWindowRect(form->Handle(), &formRect);
  GetWindowRect(shadow->Handle(), &shadowRect);
  EXPECT_EQ(shadowRect.left, formRect.left - 20);
  EXPECT_EQ(shadowRect.top, formRect.top - 20);
  EXPECT_EQ(shadowRect.right, formRect.right + 20);
  EXPECT_EQ(shadowRect.bottom, formRect.bottom + 20);
  // The layered style is what lets the shadow window carry per-pixel alpha.
  EXPECT_TRUE(GetWindowLongW(shadow->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  // Owned by the form's owner (none here), directly below the form.
  EXPECT_EQ(GetWindow(shadow->Handle(), GW_OWNER), GetWindow(form->Handle(), GW_OWNER));
  EXPECT_EQ(GetWindow(form->Handle(), GW_HWNDNEXT), shadow->Handle());
  // Faded in: 5, 10, ..., 255.
  ASSERT_EQ(shadow->LastOpacities().size(), 51u);
  // The steps run from 5 to 255 in fives, which gives 255 / 5 = 51 values.
  EXPECT_EQ(shadow->LastOpacities().front(), 5);
  EXPECT_EQ(shadow->LastOpacities().back(), 255);
  // The masks at half strength: the edge next to the window is the
  // strongest, the outer row nearly clear, the window's own area clear.
  const TBitmap& image = shadow->Image();
  // Reads byte 3 of the 4-byte pixel at x on row y, which is the alpha channel.
  const auto alpha = [&](int x, int y) { return static_cast<const uint8_t*>(image.ScanLine(y))[4 * x + 3]; };
  const int w = image.Width(), h = image.Height();
  // Half strength of a mask value of 127 is 127 * 128 / 255 = 63 in integer arithmetic, and 61 for
  // the corner's 123. Row 19 is the band's innermost row, next to the form, and row 0 its
  // outermost.
  EXPECT_NEAR(alpha(w / 2, 19), 127 * 128 / 255, 2) << "top edge next to the window";
  EXPECT_NEAR(alpha(w / 2, 0), 0, 1) << "top edge far out";
  EXPECT_NEAR(alpha(w - 20, h / 2), 127 * 128 / 255, 2) << "right edge next to the window";
  EXPECT_NEAR(alpha(19, h - 20), 123 * 128 / 255, 2) << "bottom-left corner next to the window";
  EXPECT_NEAR(alpha(20, h - 20), 127 * 128 / 255, 2) << "bottom edge next to the window";
  EXPECT_EQ(alpha(w / 2, h / 2), 0) << "nothing over the form";
  // Hit test: edges size the form, the middle is nothing.
  EXPECT_EQ(shadow->HitTest(5, 5), HTTOPLEFT);
  // Coordinates are in the shadow's own image. Points 5 pixels in fall in the 20-pixel band, while
  // the centre lies over the form.
  EXPECT_EQ(shadow->HitTest(w / 2, 5), HTTOP);
  EXPECT_EQ(shadow->HitTest(w - 5, h / 2), HTRIGHT);
  EXPECT_EQ(shadow->HitTest(w / 2, h - 5), HTBOTTOM);
  EXPECT_EQ(shadow->HitTest(w / 2, h / 2), HTNOWHERE);

  // Moving the form moves the shadow.
  SetWindowPos(form->Handle(), nullptr, 100, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The form moved to (100, 120), so the shadow must be at (80, 100), 20 up and left, with no
  // pumping in between.
  GetWindowRect(shadow->Handle(), &shadowRect);
  EXPECT_EQ(shadowRect.left, 80);
  EXPECT_EQ(shadowRect.top, 100);
  // Maximised: no shadow, the work area filled; restored: back with a fade.
  SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  // SendMessageW returns only once the maximise is handled, so the zoom state, the removed shadow
  // and the work-area rectangle can be checked at once.
  EXPECT_TRUE(IsZoomed(form->Handle()));
  EXPECT_EQ(hook->Shadow(), nullptr);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(form->Handle(), &formRect);
  EXPECT_EQ(formRect.left, work.left);
  EXPECT_EQ(formRect.top, work.top);
  EXPECT_EQ(formRect.right, work.right);
  EXPECT_EQ(formRect.bottom, work.bottom);
  SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(form->Handle()));
  // On restore the shadow comes back with a new 51-step fade.
  ASSERT_TRUE(PumpUntil([&] { return hook->Shadow() != nullptr; }));
  EXPECT_EQ(hook->Shadow()->LastOpacities().size(), 51u);
  // Hidden: the shadow goes; shown again: it comes back.
  form->Hide();
  // Hiding removes the shadow before Hide returns.
  EXPECT_EQ(hook->Shadow(), nullptr);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return hook->Shadow() != nullptr; }));
  HWND shadowWindow = hook->Shadow()->Handle();
  // Freed with the form: hook, shadow and, with the last hook, the template.
  forms.Forms.clear();
  // The list is cleared first, so TForms does not delete this form a second time.
  delete form;
  // A destroyed shadow handle no longer names a window.
  EXPECT_FALSE(IsWindow(shadowWindow));
  EXPECT_EQ(GCFormTemplate(), nullptr);
}

TEST(ChromeTest, AFormWithoutMaximiseCannotBeResizedByItsShadow) {
  StartUnit();
  TForms forms;
  TChromeTestForm* form = forms.Made(TForm::Create<TChromeTestForm>(nullptr));
  // Without biMaximize the shadow must not offer sizing: the corner and the right edge both
  // hit-test as HTNOWHERE.
  form->SetBorderIcons(biSystemMenu);
  ApplyGCChrome(form);
  form->Show();
  TGCFormWndProc* hook = TGCFormWndProc::Of(form);
  ASSERT_TRUE(PumpUntil([&] { return hook->Shadow() != nullptr; }));
  EXPECT_EQ(hook->Shadow()->HitTest(5, 5), HTNOWHERE);
  // x is 5 pixels inside the right band; y = 100 lies on the right edge, below the 20-pixel
  // corner.
  EXPECT_EQ(hook->Shadow()->HitTest(hook->Shadow()->Image().Width() - 5, 100), HTNOWHERE);
}
