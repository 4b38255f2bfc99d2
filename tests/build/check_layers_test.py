#!/usr/bin/env python3
"""The layer check refuses what breaks the layering: an include of a higher
layer or of a higher sub-layer of the same layer, units of one folder that
include one another in a circle, a function declared by hand in a source
file while another source file defines it. Each case is a small source tree
made in a temporary folder; the clean tree passes."""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "check-layers.py")

# A tree that keeps every rule: each case below adds or changes one file.
CLEAN = {
    "core/Types.h": "#pragma once\nstruct TPoint { int X, Y; };\n",
    "common/Paths.h": '#pragma once\n#include "core/Types.h"\nint PathCount();\n',
    "common/Paths.cpp": '#include "Paths.h"\n\nint PathCount() { return 1; }\n',
    "graphics/Surface.h": "#pragma once\nclass TSurface {};\n",
    "graphics/drawables/TShape.h": '#pragma once\n#include "graphics/Surface.h"\nclass TShape {};\n',
    "graphics/graphcontrol/TView.h": '#pragma once\n#include "graphics/drawables/TShape.h"\nclass TView {};\n',
    "controls/TGCControl.h": '#pragma once\n#include "graphics/graphcontrol/TView.h"\nclass TGCControl {};\n',
    "controls/TGCControl.cpp": textwrap.dedent("""\
        #include "TGCControl.h"

        #include "GCApplyColors.h"

        namespace {
        // Defined further down in this file: not another unit's function.
        void Helper();
        }  // namespace

        void Paint(int width, int height);

        namespace {
        void Helper() { Paint(1, 2); }
        }  // namespace

        void Paint(int width, int height) {
          const TPoint corner(width, height);
          int Count(int);
          (void)corner;
        }
        """),
    "controls/GCApplyColors.h": "#pragma once\nbool ApplyGCColors(int control);\n",
    "controls/GCApplyColors.cpp": '#include "GCApplyColors.h"\n\nbool ApplyGCColors(int control) { return control; }\n',
    "controls/TGCButton.h": '#pragma once\n#include "TGCControl.h"\nclass TGCButton : public TGCControl {};\n',
    "controls/TGCButton.cpp": textwrap.dedent("""\
        #include "TGCButton.h"

        #include "GCApplyColors.h"

        // A call, not a declaration: ApplyGCColors(3);
        static bool Applied(int control);
        static bool Applied(int control) { return ApplyGCColors(control); }
        """),
    "controls/TGCForm.h": '#pragma once\n#include "TGCButton.h"\nclass TGCForm {};\n',
    "installer/Main.cpp": '#include "controls/TGCForm.h"\n#include "common/Paths.h"\n\nint main() { return PathCount(); }\n',
}


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="check-layers-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def check(self, changes=None):
        files = dict(CLEAN)
        files.update(changes or {})
        for name, text in files.items():
            path = os.path.join(self.folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        run = subprocess.run([sys.executable, CHECK, self.folder], capture_output=True, text=True)
        return run.returncode, run.stderr

    def refused(self, changes, *expected):
        code, output = self.check(changes)
        self.assertEqual(code, 1, output)
        for part in expected:
            self.assertIn(part, output)
        self.assertNotIn("Traceback", output)
        return output

    def test_the_clean_tree_passes(self):
        self.assertEqual(self.check(), (0, ""))

    def test_an_include_of_a_higher_layer_is_refused(self):
        self.refused({"common/Paths.cpp": '#include "Paths.h"\n#include "graphics/Surface.h"\n'},
                     "Paths.cpp:2: common includes \"graphics/Surface.h\" of the higher layer graphics")

    def test_includes_of_higher_sub_layers_are_refused(self):
        cases = [
            ("graphics/Surface.cpp", '#include "Surface.h"\n#include "graphics/drawables/TShape.h"\n',
             "graphics includes \"graphics/drawables/TShape.h\" of the higher sub-layer graphics/drawables"),
            ("graphics/drawables/TShape.cpp", '#include "TShape.h"\n#include "graphics/graphcontrol/TView.h"\n',
             "graphics/drawables includes \"graphics/graphcontrol/TView.h\" of the higher sub-layer "
             "graphics/graphcontrol"),
            ("controls/GCApplyColors.cpp", '#include "GCApplyColors.h"\n#include "TGCButton.h"\n',
             "the toolkit's base includes \"TGCButton.h\" of the higher sub-layer the toolkit's controls"),
            ("controls/TGCButton.cpp", '#include "TGCButton.h"\n#include "TGCForm.h"\n',
             "the toolkit's controls includes \"TGCForm.h\" of the higher sub-layer the toolkit's forms"),
        ]
        for name, text, expected in cases:
            with self.subTest(name=name):
                self.refused({name: text}, name.split("/")[-1] + ":2: " + expected)

    def test_a_circle_of_units_in_a_folder_is_refused(self):
        # TGCButton.h includes TGCControl.h; TGCControl.cpp including
        # TGCForm.h closes a circle through TGCForm.h and TGCButton.h (the
        # forms sub-layer is refused too, but the circle is named apart).
        output = self.refused({"controls/TGCControl.cpp": '#include "TGCControl.h"\n#include "TGCForm.h"\n'},
                              "the units TGCButton, TGCControl, TGCForm include one another in a circle")
        self.assertEqual(output.count("in a circle"), 1)
        # Within one sub-layer, a circle alone.
        output = self.refused({"common/Files.h": '#pragma once\n#include "Paths.h"\n',
                               "common/Paths.cpp": '#include "Paths.h"\n#include "Files.h"\n',
                               "common/Files.cpp": '#include "Files.h"\n',
                               "common/Paths.h": '#pragma once\n#include "Files.h"\n'},
                              "the units Files, Paths include one another in a circle")
        self.assertEqual(output.count("\n"), 1, output)

    def test_only_the_class_librarys_window_circle_is_accepted_and_only_as_it_is(self):
        members = ["TApplication", "TControl", "TForm", "THintWindow", "TWinControl"]

        def ring(names):
            files = {}
            for i, name in enumerate(names):
                after = names[(i + 1) % len(names)]
                files[f"classlib/{name}.h"] = f'#pragma once\n#include "{after}.h"\n'
            return files

        code, output = self.check(ring(members))
        self.assertEqual(code, 0, output)
        # One member more, or the same circle in another folder, is a fault.
        self.refused(ring(members + ["TScreen"]), "the units TApplication, TControl, TForm, THintWindow, TScreen, TWinControl")
        self.refused({k.replace("classlib/", "odb/"): v for k, v in ring(members).items()},
                     "the units TApplication, TControl, TForm, THintWindow, TWinControl include one another in a circle")

    def test_a_hand_written_prototype_of_another_units_function_is_refused(self):
        cases = {
            "a declaration on one line": "bool ApplyGCColors(int control);\n",
            "one over two lines": "bool ApplyGCColors(\n    int control);\n",
            "one in an anonymous namespace": "namespace {\nbool ApplyGCColors(int control);\n}\n",
            "one returning a pointer": "class TShape;\nTShape* NewShape();\n",
        }
        for what, declaration in cases.items():
            with self.subTest(what=what):
                changes = {"controls/TGCButton.cpp": '#include "TGCButton.h"\n\n' + declaration}
                name = "NewShape" if "NewShape" in declaration else "ApplyGCColors"
                if name == "NewShape":
                    changes["graphics/drawables/TShape.cpp"] = \
                        '#include "TShape.h"\n\nTShape* NewShape() { return new TShape; }\n'
                self.refused(changes, f"TGCButton.cpp:", f"declares {name}() by hand",
                             "GCApplyColors.cpp" if name == "ApplyGCColors" else "TShape.cpp")

    def test_declarations_that_are_no_prototypes_pass(self):
        # A static function, one defined in the same file, a variable made
        # with arguments (named as common's function is), a declaration
        # inside a function body, a function pointer type and a header's
        # prototype.
        self.assertEqual(self.check({
            "controls/TGCButton.cpp": textwrap.dedent("""\
                #include "TGCButton.h"

                static bool ApplyGCColors(int control);
                using TApply = bool (*)(int control);
                TPoint PathCount(0, 0);
                int Own(int);
                int Own(int value) { return value; }
                void Paint() {
                  bool ApplyGCColors(int control);
                }
                """),
            "controls/TGCButton.h": '#pragma once\n#include "TGCControl.h"\nbool ApplyGCColors(int control);\n',
        }), (0, ""))


if __name__ == "__main__":
    unittest.main()
