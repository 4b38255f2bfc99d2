// veltrim-draw: one window holding one graph control, to see and edit a
// drawable document (an ODB file of drawables).
//
//   veltrim-draw.exe [DOCUMENT.odb] [boxlog=FILE]
//
// Tools by key (and from the "Narzędzia" menu): 1 select, 2 zoom, 5 pan,
// L line (each press adds a point, Esc ends it), R rectangle, E ellipse,
// C connector, P point, I image (an empty frame), O rotate the selection, K scale it; Ctrl+Z undo, Ctrl+Y redo,
// Delete, Esc, the arrows; Ctrl+O opens a document, Ctrl+S saves it and,
// beside it, its SVG, HTML (with its images) and DXF exports. Without a
// document on the command line the document is "rysunek.odb" in the current
// folder. boxlog=FILE answers every message box with OK and appends its text
// (UTF-8, one line) to FILE instead of showing it.
#include <windows.h>

#include <string>

#include "classlib/TApplication.h"
#include "classlib/TForm.h"
#include "classlib/TOpenDialog.h"
#include "common/Files.h"
#include "common/MessageBoxes.h"
#include "common/Processes.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "graphics/drawables/TDrawable.h"
#include "graphics/graphcontrol/TGraphControl.h"
#include "odb/ODBErrors.h"
#include "odb/TODB.h"

namespace {

// Menu commands: the tools are 1000 + tool.
enum TCommand : UINT { cmOpen = 1, cmSave, cmExit, cmUndo, cmRedo, cmDelete, cmToolBase = 1000 };

struct TToolKey {
  int Tool;
  uint16_t Key;
  std::string Caption;
};
const TToolKey ToolKeys[] = {
    {gtSelect, '1', "Zaznaczanie\t1"_cp},  {gtZoom, '2', "Powiększenie\t2"_cp}, {gtPan, '5', "Przesuwanie widoku\t5"_cp},
    {gtLine, 'L', "Linia\tL"_cp},         {gtRectangle, 'R', "Prostokąt\tR"_cp}, {gtEllipse, 'E', "Elipsa\tE"_cp},
    {gtConnector, 'C', "Łącznik\tC"_cp},  {gtPoint, 'P', "Punkt\tP"_cp},        {gtImage, 'I', "Obraz\tI"_cp},      {gtRotate, 'O', "Obrót\tO"_cp},
    {gtScale, 'K', "Skalowanie\tK"_cp},
    {gtText, 'T', "Etykieta\tT"_cp},     {gtFormula, 'F', "Formuła\tF"_cp},     {gtRichText, 'H', "Tekst sformatowany\tH"_cp},
};

// A small modal box asking for one line of text (the text and formula
// tools); false when cancelled. Built in memory: the program has no
// resources of its own.
INT_PTR CALLBACK AskTextProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* text = reinterpret_cast<std::u16string*>(GetWindowLongPtrW(box, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(box, DWLP_USER, lParam);
      SetDlgItemTextW(box, 100, W(*reinterpret_cast<std::u16string*>(lParam)));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK && text) {
        const int length = GetWindowTextLengthW(GetDlgItem(box, 100));
        text->assign(static_cast<size_t>(length) + 1, u'\0');
        GetDlgItemTextW(box, 100, W(text->data()), length + 1);
        text->resize(static_cast<size_t>(length));
        EndDialog(box, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(box, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

bool AskText(HWND owner, const std::u16string& title, std::u16string& text) {
  // DLGTEMPLATE, then menu, class and title; then two items (edit, OK), each
  // DWORD-aligned.
  std::vector<WORD> t;
  const auto put = [&](DWORD value) {
    t.push_back(LOWORD(value));
    t.push_back(HIWORD(value));
  };
  const auto words = [&](const std::u16string& s) {
    for (char16_t c : s) t.push_back(c);
    t.push_back(0);
  };
  const auto align = [&] {
    if (t.size() % 2) t.push_back(0);
  };
  put(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT);
  put(0);
  t.push_back(2);
  for (WORD v : {10, 10, 220, 46}) t.push_back(v);
  t.push_back(0);
  t.push_back(0);
  words(title);
  t.push_back(8);
  words(u"MS Shell Dlg");
  const auto item = [&](DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
                        const std::u16string& caption) {
    align();
    put(style | WS_CHILD | WS_VISIBLE);
    put(0);
    for (short v : {x, y, cx, cy}) t.push_back(static_cast<WORD>(v));
    t.push_back(id);
    t.push_back(0xFFFF);
    t.push_back(atom);
    words(caption);
    t.push_back(0);
  };
  item(WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 7, 206, 14, 100, 0x0081, u"");
  item(BS_DEFPUSHBUTTON | WS_TABSTOP, 163, 26, 50, 14, IDOK, 0x0080, u"OK");
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), owner,
                                 AskTextProc, reinterpret_cast<LPARAM>(&text)) == IDOK;
}

std::u16string Wide(const std::string& cp1250) { return Utf8ToWide(Cp1250ToUtf8(cp1250)); }
std::u16string MenuText(const std::string& cp1250) { return Wide(TranslateText(cp1250)); }

// Appends a line to a file (created when missing).
void AppendLine(const std::u16string& path, const std::string& utf8) {
  HANDLE file = CreateFileW(W(path), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string line = utf8 + "\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

bool SaveText(const std::string& text, const std::u16string& path) {
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  return SaveStreamToFile(stream, path);
}

std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? u"." : path.substr(0, slash);
}

std::u16string WithoutExtension(const std::u16string& path) {
  const size_t dot = path.find_last_of(u'.');
  const size_t slash = path.find_last_of(u"\\/");
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

class TDrawForm : public TForm {
public:
  explicit TDrawForm(TComponent* owner) : TForm(owner) {}

  void Setup(const std::u16string& document) {
    SetPosition(TPosition::poDesigned);
    SetBounds(0, 0, 660, 540);
    SetKeyPreview(true);
    BuildMenu();
    // The first size of the control makes its world one unit per pixel.
    Graph = new TGraphControl(this);
    Graph->SetBounds(0, 0, ClientWidth(), ClientHeight());
    Graph->SetAlign(TAlign::alClient);
    Graph->SetParent(this);
    Graph->SetTabStop(true);
    Graph->OnGetTool = [this](TGraphControl&) { return FTool; };
    Graph->OnToolDone = [this](TGraphControl&) {
      FTool = gtSelect;
      ShowTool();
    };
    Graph->OnGetPenColor = [](TGraphControl&) { return 0x000000u; };
    Graph->OnGetFillColor = [this](TGraphControl&) { return FTool == gtRectangle || FTool == gtEllipse ? 0x80E0F0u : DrawableNoColour; };
    Graph->OnGetText = [this](TGraphControl&, std::u16string& text, bool&, bool&, bool&, int&, double& size,
                              std::string&) {
      text = FTool == gtFormula ? u"m_0 = E_0/c^2" : u"";
      size = FTool == gtFormula ? 14 : 12;
      return AskText(Handle(), MenuText(FTool == gtFormula ? "Formuła"_cp : "Etykieta"_cp), text);
    };
    Graph->SetExportNamePrefix("d");
    OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) { Key(key, shift); };
    Open(document);
    SetActiveControl(Graph);
  }

  void WndProc(TMessage& m) override {
    if (m.Msg == WM_COMMAND && HIWORD(m.WParam) == 0) {
      Command(LOWORD(m.WParam));
      m.Result = 0;
      return;
    }
    TForm::WndProc(m);
  }

private:
  void BuildMenu() {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu(), edit = CreatePopupMenu(), tools = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, cmOpen, W(MenuText("Otwórz...\tCtrl+O"_cp)));
    AppendMenuW(file, MF_STRING, cmSave, W(MenuText("Zapisz\tCtrl+S"_cp)));
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, cmExit, W(MenuText("Zakończ"_cp)));
    AppendMenuW(edit, MF_STRING, cmUndo, W(MenuText("Cofnij\tCtrl+Z"_cp)));
    AppendMenuW(edit, MF_STRING, cmRedo, W(MenuText("Ponów\tCtrl+Y"_cp)));
    AppendMenuW(edit, MF_STRING, cmDelete, W(MenuText("Usuń\tDel"_cp)));
    for (const TToolKey& t : ToolKeys) AppendMenuW(tools, MF_STRING, cmToolBase + t.Tool, W(MenuText(t.Caption)));
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), W(MenuText("Plik"_cp)));
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), W(MenuText("Edycja"_cp)));
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), W(MenuText("Narzędzia"_cp)));
    SetMenu(Handle(), bar);
    // The client area of 640 x 480 pixels below the menu.
    SetClientSize(640, 480);
  }

  void Key(uint16_t& key, TShiftState shift) {
    if (shift & ssCtrl) {
      const UINT command = key == 'Z' ? cmUndo : key == 'Y' ? cmRedo : key == 'S' ? cmSave : key == 'O' ? cmOpen : 0;
      if (command) {
        Command(command);
        key = 0;
      }
      return;
    }
    if (shift & ssAlt) return;
    for (const TToolKey& t : ToolKeys)
      if (key == t.Key) {
        Command(cmToolBase + t.Tool);
        key = 0;
        return;
      }
  }

  void Command(UINT command) {
    switch (command) {
      case cmOpen: {
        TOpenDialog dialog(this);
        dialog.Filter = TranslateText("Rysunki"_cp) + " (*.odb)|*.odb";
        if (dialog.Execute()) Open(Wide(dialog.FileName));
        break;
      }
      case cmSave:
        Save();
        break;
      case cmExit:
        Close();
        break;
      case cmUndo:
        Graph->Undo();
        break;
      case cmRedo:
        Graph->Redo();
        break;
      case cmDelete: {
        uint16_t key = VK_DELETE;
        Graph->Perform(WM_KEYDOWN, key, 0);
        break;
      }
      default:
        if (command > cmToolBase) {
          Graph->FinishEditing();
          FTool = static_cast<int>(command - cmToolBase);
          ShowTool();
          // Rotating and scaling take the selection's state from the tool.
          Graph->CurrentTool();
          Graph->Redraw();
        }
        break;
    }
  }

  // The title names the document and the tool in use.
  void ShowTool() {
    std::string tool;
    for (const TToolKey& t : ToolKeys)
      if (t.Tool == FTool) tool = TranslateText(t.Caption.substr(0, t.Caption.find('\t')));
    SetCaption("veltrim-draw - " + Utf8ToCp1250(WideToUtf8(FDocument)) + " - " + tool);
  }

  void Open(const std::u16string& document) {
    FDocument = document;
    ShowTool();
    Graph->FinishEditing();
    Graph->Clear();
    Graph->Redraw();
    if (GetFileAttributesW(W(document)) == INVALID_FILE_ATTRIBUTES) return;  // a new drawing
    try {
      TODB odb("1");
      odb.OpenFile(document, false);
      RegisterGraphicsClasses(odb);
      Graph->ReadDrawing(odb);
    } catch (const EODBError& e) {
      // The window stays, empty and ready for a new drawing.
      ShowWarning(TranslateText(e.Message()), MB_OK, this);
    }
  }

  void Save() {
    Graph->FinishEditing();
    const std::u16string base = WithoutExtension(FDocument);
    // The exports first, the document last: a reader that sees the
    // document sees the exports complete.
    bool saved = SaveText(Graph->SvgDocument(), base + u".svg") &&
                 SaveText(Graph->HtmlDocument(FolderOf(FDocument), "veltrim-draw"), base + u".html") &&
                 SaveText(Graph->DxfDocument(), base + u".dxf");
    try {
      TODB odb("1");
      odb.OpenFile(FDocument, true);
      RegisterGraphicsClasses(odb);
      Graph->WriteDrawing(odb);
      odb.Commit();
    } catch (const EODBError& e) {
      ShowWarning(TranslateText(e.Message()), MB_OK, this);
      return;
    }
    if (!saved) {
      ShowWarning(TranslateText("Nie można zapisać eksportu rysunku."_cp), MB_OK, this);
      return;
    }
    Graph->SetModified(false);
  }

  TGraphControl* Graph = nullptr;
  int FTool = gtSelect;
  std::u16string FDocument;
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    std::u16string document = u"rysunek.odb";
    const TWideStringList items = CommandLineList();
    for (int i = 0; i < items.Count(); ++i) {
      const std::u16string& item = items[i];
      if (item.rfind(u"boxlog=", 0) == 0) {
        const std::u16string log = item.substr(7);
        SetMessageBoxHandler([log](HWND, const std::u16string& text, const std::string&, UINT) {
          std::string line = WideToUtf8(text);
          for (char& c : line)
            if (c == '\r' || c == '\n') c = ' ';
          AppendLine(log, line);
          return IDOK;
        });
      } else {
        document = item;
      }
    }
    Application().SetTitle("veltrim-draw");
    TDrawForm* form = TForm::CreateNew<TDrawForm>(&Application());
    Application().SetMainForm(form);
    form->Setup(document);
    Application().Run();
    return 0;
  } catch (const std::exception& e) {
    ShowWarning(TranslateText(e.what()), MB_OK);
    return 1;
  }
}
