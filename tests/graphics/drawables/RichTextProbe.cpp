// Renders rich texts in a process of its own, beside (or without) the RTF
// renderer library, which is looked for beside the running program and kept
// once loaded:
//   probe render RTF-FILE DRAWING-FILE WIDTH REPORT   a frame WIDTH wide at
//                                  (0, 0) takes the RTF file's content
//   probe rerender DRAWING-FILE DRAWING-FILE REPORT   the first rich text of
//                                  the drawing renders again
// Each writes the drawing and, into the report, the frame's corners 0 and 2
// and the picture's size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "common/Files.h"
#include "common/Win32Text.h"
#include "core/Exception.h"
#include "core/TMemoryStream.h"
#include "graphics/drawables/TDRichText.h"
#include "odb/TODB.h"

namespace {

void Save(const std::vector<TDrawable*>& list, const std::u16string& file) {
  TODB odb("1");
  odb.OpenFile(file, true);
  RegisterGraphicsClasses(odb);
  WriteDrawing(odb, list);
  odb.Commit();
}

void Report(TDRichText& richText, const char* file) {
  char line[200];
  std::snprintf(line, sizeof line, "%g %g %g %g %d %d\n", richText.GetPoint(0).X, richText.GetPoint(0).Y,
                richText.GetPoint(2).X, richText.GetPoint(2).Y, richText.Image().Width(), richText.Image().Height());
  TMemoryStream report;
  report.WriteBuffer(line, static_cast<int64_t>(std::strlen(line)));
  SaveStreamToFile(report, AnsiToWide(file));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 5) return 2;
  try {
    const std::string command = argv[1];
    if (command == "render" && argc == 6) {
      TDRichText richText;
      const double width = std::atof(argv[4]);
      for (const auto& [i, x, y] : {std::tuple{0, 0.0, 0.0}, std::tuple{1, width, 0.0}, std::tuple{2, width, -20.0},
                                    std::tuple{3, 0.0, -20.0}})
        richText.SetPointRaw(i, x, y);
      TMemoryStream content;
      if (!LoadFileToStream(AnsiToWide(argv[2]), content)) return 3;
      richText.LoadContent(&content, u"");
      Save({&richText}, AnsiToWide(argv[3]));
      Report(richText, argv[5]);
      return 0;
    }
    if (command == "rerender" && argc == 5) {
      std::vector<std::unique_ptr<TDrawable>> drawing;
      {
        TODB odb("1");
        odb.OpenFile(AnsiToWide(argv[2]), false);
        RegisterGraphicsClasses(odb);
        ReadDrawing(odb, drawing);
      }
      auto* richText = drawing.empty() ? nullptr : dynamic_cast<TDRichText*>(drawing[0].get());
      if (!richText) return 4;
      richText->RenderContent(false);
      Save({richText}, AnsiToWide(argv[3]));
      Report(*richText, argv[4]);
      return 0;
    }
  } catch (const Exception&) {
    return 5;
  }
  return 2;
}
