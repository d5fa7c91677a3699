// The only file of the relay compiled with the GBK execution character set
// (see text/CMakeLists.txt): the UTF-8 literals below become GBK bytes. Only
// this file, because the C++20 <chrono> header holds a character that GBK
// cannot represent.
#include "core/gbk_messages.h"

namespace message {

// These four characters take 8 bytes in GBK, against 12 in UTF-8. The second byte of a character
// can fall into the ASCII range, so code that searches these texts byte by byte may hit half a
// character. None of the bytes is zero, so they work as C strings.
const char EmptyAddress[] = "地址为空";
// Numbers inside a literal, like this 2048, do not follow the limit they describe: whoever changes
// the limit has to change the text too.
const char AddressTooLong[] = "地址太长（最多 2048 字节）";
const char ControlCharacter[] = "地址含有控制字符";
const char BadEncoding[] = "地址的字符编码无效";
const char BadScheme[] = "只能缩短 http 或 https 地址";
const char MissingHost[] = "地址缺少主机名";
const char BadHost[] = "地址的主机名无效";
const char BadPort[] = "地址的端口无效";
const char Credentials[] = "地址不能含有用户名或密码";
const char OwnDomain[] = "不能缩短本服务自己的短链";
const char HostListed[] = "该网站在滥用名单上，不能缩短";
const char OtherShortener[] = "不能缩短其他短链服务的短链";
const char DnsblListed[] = "该网站在公共黑名单上，不能缩短";
// Says that the check could not be made, not that the site is listed, and so invites another try,
// which DnsblListed does not.
const char DnsblUnanswered[] = "暂时无法检查该网址，请稍后再试";
// Refuses to shorten an address; LinkBlocked below is about a short link that exists already.
const char AddressBlocked[] = "该网址已因滥用被停用，不能缩短";
const char UnknownType[] = "未知的短链类型";
const char MissingUrl[] = "请求缺少 url 字段";
const char MissingType[] = "请求缺少 type 字段";
const char MalformedForm[] = "请求的表单编码有误";
const char NotForm[] = "请求须为 urlencoded 表单";
const char BadRequest[] = "请求无效";
const char BodyTooLarge[] = "请求太大（最多 8192 字节）";
const char HeaderTooLarge[] = "请求头太大";
const char UriTooLong[] = "请求地址太长";
const char RequestTimeout[] = "请求超时";
const char RateLimited[] = "请求太频繁，请稍后再试";
const char NotFound[] = "短链不存在";
const char LinkBlocked[] = "该短链已因滥用被停用";
// The hour is fixed in the text, while QuotaReached takes its waiting time from the caller.
const char ReportRateLimited[] = "举报太频繁，请一小时后再试";
const char ReportMissingLink[] = "请填写要举报的短链或其代码";
const char ReportMissingReason[] = "请说明该短链有什么问题";
const char ReportTooLong[] = "举报内容太长";
const char ReportUnknownLink[] = "没有这个短链，请检查后再举报";
const char ReportsUnavailable[] = "本服务暂不接受举报";
const char ReportControlCharacter[] = "举报内容含有控制字符";
const char ReportsFull[] = "待处理的举报已满，请稍后再试";
const char MethodNotAllowed[] = "不支持的请求方法";
const char ServerError[] = "服务器内部错误";
const char UnsupportedTransferCoding[] = "不支持请求的传输编码";
const char ServerBusy[] = "服务器繁忙，请稍后再试";
const char ServerStopping[] = "服务器正在停止，请稍后再试";
const char CrossSitePost[] = "不接受其他网站页面提交的请求";
const char StorageFailed[] = "服务器存储出错，请稍后再试";
const char StorageUnavailable[] = "短链服务暂时不可用，请稍后再试";
const char NoFreeCode[] = "暂时无法生成短链，请稍后再试";
const char StoreFull[] = "短链数据库已满，不能新建短链";
const char UpstreamBadAnswer[] = "上游短链服务的答复不是短链";
const char UpstreamTimeout[] = "上游短链服务超时";
const char UpstreamUnreachable[] = "无法连接上游短链服务";
const char UpstreamBusy[] = "上游短链服务繁忙，请稍后再试";

// The decimal digits are ASCII, which has the same bytes in GBK, so they can be joined to the
// literals without conversion. The number is printed as given: 60 reads "请 60 分钟后再试".
std::string QuotaReached(long minutes) {
  return "新建已达上限，请 " + std::to_string(minutes) + " 分钟后再试";
}

// Carries the number of the HTTP status, so 504 ends in "（HTTP 504）"; the upstream failures
// without a status have fixed texts of their own.
std::string UpstreamStatus(long status) {
  return "上游短链服务出错（HTTP " + std::to_string(status) + "）";
}

// The batch limits these name are MaxBatchBodyBytes and MaxBatchUrls
// (service/batch.h).
const char BatchTooLarge[] = "请求太大（最多 256 KiB）";
const char TooManyUrls[] = "一次最多缩短 1000 个网址";
const char NoUrls[] = "请填写要缩短的网址，每行一个";
// From here to NameNotText the texts tell apart how far a JSON request got: its syntax, its
// content type, its outer object, then the single fields, so that a script's author sees which
// part to correct.
const char NotJson[] = "请求不是有效的 JSON";
const char NotJsonType[] = "请求必须以 application/json 发送";
const char NotJsonObject[] = "请求必须是一个 JSON 对象";
const char MissingUrls[] = "请求缺少 urls 字段";
const char UrlsNotList[] = "urls 字段必须是字符串数组";
const char TypeNotText[] = "type 字段必须是字符串";
const char UrlEntryNotText[] = "urls 的每一项必须是字符串，或含 url 字段的对象";
// The field is called alias in the request although the constant says Name; the text has to use
// the word the client sent.
const char NameNotText[] = "alias 字段必须是字符串";

// The lengths these name are MinNameLength and MaxNameLength
// (service/link_name.h).
const char NameMalformed[] = "短链名只能由字母、数字、- 和 _ 组成";
const char NameTooShort[] = "短链名太短（至少 4 个字符）";
const char NameTooLong[] = "短链名太长（最多 32 个字符）";
const char NameReserved[] = "该短链名是本服务的保留字，请换一个";
const char NameTaken[] = "该短链名已被使用，请换一个";
// Concerns the whole service, whereas NamesNotOffered concerns only the type of link that was
// asked for.
const char NamesOff[] = "本服务不接受自定义短链名";
const char NamesNotOffered[] = "该类型的短链不能自定义短链名";

// The limit this names is MaxMaxVisits (storage/link_end.h).
const char ExpiresMalformed[] = "有效期应为天数，或 2027-02-01T12:00 这样的 ISO 8601 时间";
// For a time that can be read but is over; ExpiresMalformed is for one that cannot be read.
const char ExpiresPast[] = "有效期的时间已过，请填写将来的时间";
// A function because the longest term comes from the caller: 30 gives "有效期最长 30 天". The visit
// limit in MaxVisitsMalformed is fixed text.
std::string ExpiresBeyondLimit(long days) { return "有效期最长 " + std::to_string(days) + " 天"; }
const char MaxVisitsMalformed[] = "访问次数上限应为 1 到 1000000 的整数";
const char EndsNotOffered[] = "该类型的短链不能设置有效期或访问次数上限";
const char LinkExpired[] = "该短链已过期";

// A hand-kept list: a message added above does not appear here by itself. QuotaReached(60) and
// UpstreamStatus(504) stand for texts whose number varies, so an exact comparison with these lines
// misses the same message with another number. The strings are copies in GBK bytes and belong to
// the caller.
std::vector<std::string> PostAnswerLines() {
  return {EmptyAddress,       AddressTooLong,      ControlCharacter, BadEncoding,       BadScheme,
          MissingHost,        BadHost,             BadPort,          Credentials,       OwnDomain,
          HostListed,         OtherShortener,      AddressBlocked,   UnknownType,       MissingUrl,
          MissingType,        MalformedForm,       NotForm,          BadRequest,        BodyTooLarge,
          HeaderTooLarge,     UriTooLong,          RequestTimeout,   RateLimited,       QuotaReached(60),
          NotFound,           LinkBlocked,         MethodNotAllowed, ServerError,       UnsupportedTransferCoding,
          ServerBusy,         ServerStopping,      CrossSitePost,    StorageFailed,     StorageUnavailable,
          NoFreeCode,         StoreFull,           UpstreamStatus(504), UpstreamBadAnswer, UpstreamTimeout,
          UpstreamUnreachable, UpstreamBusy};
}

}  // namespace message
