#include "admin/overview_page.h"

#include "admin/admin_page.h"

HttpAnswer OverviewPage(const AdminCall& call) {
  Markup main = Markup::Trusted("<h1>概览</h1>\n<dl class=\"facts\">\n<dt>存储状态</dt><dd id=\"storage-state\">");
  main += Markup::Text(call.services.service.StorageState());
  main += Markup::Trusted("</dd>\n</dl>\n");
  return AdminPageAnswer(200, "概览", main, call.session);
}
