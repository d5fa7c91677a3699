/*
 * Builds the form body, encoding the line but leaving the token verbatim.
 */
#include "program_form.h"

#include "encoding/url_encode.h"

std::string ProgramFormBody(const std::string& gbkLine, const std::string& token) {
  return "url=" + UrlEncode(gbkLine) + "&type=" + token;
}
