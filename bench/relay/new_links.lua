-- wrk: every request asks for the short link of an address never asked for
-- before (a new row in the relay's store), as a batch of the program does.
local next_thread = 1

function setup(thread)
  thread:set("thread_id", next_thread)
  next_thread = next_thread + 1
end

local counter = 0

request = function()
  counter = counter + 1
  local body = string.format(
    "url=http%%3A%%2F%%2Fitem%%2Etaobao%%2Ecom%%2Fitem%%2Ehtm%%3Fid%%3D%d%%26n%%3D%d%%26run%%3D%s&type=t.cn",
    thread_id, counter, os.getenv("BENCH_RUN_ID") or "0")
  return wrk.format("POST", "/url.php", {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end
