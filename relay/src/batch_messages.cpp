// Compiled with the GBK execution character set, like gbk_messages.cpp.
#include "batch_messages.h"

#include "batch.h"

// The limits are typed into the texts by hand, so changing either one stops the build until its
// text is changed too.
static_assert(MaxBatchBodyBytes == 256 * 1024 && MaxBatchUrls == 1000, "the texts below name the limits");

namespace message {

// The header's extern declarations give these const arrays external linkage.
const char BatchTooLarge[] = "请求太大（最多 256 KiB）";
const char TooManyUrls[] = "一次最多缩短 1000 个网址";
const char NoUrls[] = "请填写要缩短的网址，每行一个";
const char NotJson[] = "请求不是有效的 JSON";
const char NotJsonType[] = "请求必须以 application/json 发送";
const char NotJsonObject[] = "请求必须是一个 JSON 对象";
const char MissingUrls[] = "请求缺少 urls 字段";
const char UrlsNotList[] = "urls 字段必须是字符串数组";
const char TypeNotText[] = "type 字段必须是字符串";

}  // namespace message
