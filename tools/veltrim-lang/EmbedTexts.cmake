# cmake -DSOURCE=<translation source> -DOUTPUT=<file.cpp> -P EmbedTexts.cmake
# Puts the English translation source into the program as one text: its keys
# are the system's texts that every translation has to cover.
file(READ "${SOURCE}" content)
string(FIND "${content}" ")vtx\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${SOURCE} contains the closing delimiter )vtx\"")
endif()
file(WRITE "${OUTPUT}" "// Generated from ${SOURCE}.\nextern const char SystemTextsSource[];\nconst char SystemTextsSource[] = R\"vtx(${content})vtx\";\n")
