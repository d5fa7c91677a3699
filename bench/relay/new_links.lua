-- wrk: every request asks for the short link of an address never asked for
-- before (a new row in the relay's store), in the program's form encoding,
-- as a batch of the program does. BENCH_RUN_ID must differ between runs
-- against one database, or later runs would only look links up.
local next_thread = 1

function setup(thread)
  thread:set("thread_id", next_thread)
  next_thread = next_thread + 1
end

local counter = 0
local run = os.getenv("BENCH_RUN_ID") or tostring(os.time())

request = function()
  counter = counter + 1
  local body = string.format(
    "url=http%%3A%%2F%%2Fitem%%2Etaobao%%2Ecom%%2Fitem%%2Ehtm%%3Fid%%3D%d%%26n%%3D%d%%26run%%3D%s%%26q%%3D%%E4%%B8%%AD%%E6%%96%%87&type=t.cn",
    thread_id, counter, run)
  return wrk.format("POST", "/url.php", {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end

done = function(summary, latency, requests)
  io.write(string.format("error answers (status 400 and up): %d\n", summary.errors.status))
end
