# Puts the style, the module's script, its WebAssembly (as base64) and the
# page script into the page template:
# cmake -DTEMPLATE= -DSTYLE= -DMODULE= -DWASM= -DSCRIPT= -DOUTPUT= -P inline_page.cmake
file(READ ${TEMPLATE} page)
file(READ ${STYLE} style)
file(READ ${MODULE} module)
file(READ ${SCRIPT} script)
# The WebAssembly goes into an element the browser does not run as a
# script, so it is not parsed as JavaScript: gzipped (to well under half its
# size; -n leaves out the name and time, so the same module makes the same
# page) and as base64. The page decodes, inflates and compiles it.
execute_process(COMMAND gzip -9 -n -c ${WASM} COMMAND base64 -w 0 OUTPUT_VARIABLE wasm
                COMMAND_ERROR_IS_FATAL ANY)
# The sources' comments and indentation are for their readers, not the
# browser: the page script goes in without its comment lines and leading
# blanks (its strings never span lines), the style without its comments.
string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" script "\n${script}")
string(REGEX REPLACE "\n[ \t]+" "\n" script "${script}")
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" style "${style}")
string(REGEX REPLACE "\n[ \t]+" "\n" style "${style}")
# Inside a script element, "</script" would end it early.
string(REPLACE "</script" "<\\/script" module "${module}")
string(REPLACE "</script" "<\\/script" script "${script}")
string(REPLACE "/*ZEBFIX_STYLE*/" "${style}" page "${page}")
string(REPLACE "/*ZEBFIX_MODULE*/" "${module}" page "${page}")
string(REPLACE "ZEBFIX_WASM" "${wasm}" page "${page}")
string(REPLACE "/*ZEBFIX_SCRIPT*/" "${script}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
