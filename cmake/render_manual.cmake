# Renders the manual page PAGE with GROFF as plain ASCII text, unhyphenated,
# without escape sequences or overstriking, and writes it to OUTPUT with CR LF
# line ends.
#
# Usage: cmake -DGROFF=... -DPAGE=... -DOUTPUT=... -P render_manual.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou -rHY=0 ${PAGE}
                OUTPUT_VARIABLE text
                COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
