# Puts the style, the module and the page script into the page template:
# cmake -DTEMPLATE= -DSTYLE= -DMODULE= -DSCRIPT= -DOUTPUT= -P inline_page.cmake
file(READ ${TEMPLATE} page)
file(READ ${STYLE} style)
file(READ ${MODULE} module)
file(READ ${SCRIPT} script)
# Inside a script element, "</script" would end it early.
string(REPLACE "</script" "<\\/script" module "${module}")
string(REPLACE "</script" "<\\/script" script "${script}")
string(REPLACE "/*ZEBFIX_STYLE*/" "${style}" page "${page}")
string(REPLACE "/*ZEBFIX_MODULE*/" "${module}" page "${page}")
string(REPLACE "/*ZEBFIX_SCRIPT*/" "${script}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
