// The refusals of batch requests (the bulk page's form and /api/batch), as
// GBK lines like every refusal of the relay; pages and JSON show them in
// UTF-8 (gbk_to_utf8.h).
#pragma once

namespace message {

extern const char BatchTooLarge[];
extern const char TooManyUrls[];
extern const char NoUrls[];
extern const char NotJson[];
extern const char NotJsonType[];
extern const char NotJsonObject[];
extern const char MissingUrls[];
extern const char UrlsNotList[];
extern const char TypeNotText[];

}  // namespace message
