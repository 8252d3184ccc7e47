#pragma once

// The fixed texts of the services library's message boxes and windows (UTF-8).
namespace jem::texts {

inline constexpr char kCaption[] = "提示信息";
inline constexpr char kCannotOpen[] = "无法打开：%1";
inline constexpr char kPrintNotInstalled[] = "您的机器尚未安装打印组件，请到网站上下载！";
inline constexpr char kWaitTimeout[] = "等待超时！";
inline constexpr char kProbeAnswer[] = "HellWorld";

inline constexpr char kSealCaption[] = "签章";
inline constexpr char kCertCaption[] = "证书认证";
inline constexpr char kInsertKey[] = "请先插入USB卡。\n然后再输入卡的密码：";
inline constexpr char kOkButton[] = "确定(&O)";
inline constexpr char kCancelButton[] = "取消(&C)";
inline constexpr char kEmptyPin[] = "密码不能为空";
inline constexpr char kKeyError[] = "错误代码:%1";
inline constexpr char kSignFailed[] = "客户端签名失败！";
inline constexpr char kReadCertError[] = "读取证书错误代码:%1";
inline constexpr char kReadCertIdError[] = "读取证书唯一标识错误代码:%1";
// Shown, without waiting, when the server's own PIN opened the key: %1 is the request's caption.
inline constexpr char kKeyUsedNotice[] = "服务器程序已使用您的USB卡（%1）。";

inline constexpr char kPrintCaption[] = "打印";
// The print window when the server's document was refused, and its button to choose one.
inline constexpr char kDocumentRefused[] = "服务器要求打印的文件不在本次会话的传输文件夹中，未打印。";
inline constexpr char kChooseDocument[] = "选择要打印的文件(&F)...";
inline constexpr char kFormFont[] = "宋体";

} // namespace jem::texts
