-- wrk script: every request posts an address never posted before, in the
-- program's form encoding, so every request mints and stores a new link.
local counter = 0
local prefix = "run" .. tostring(os.time()) .. "x" .. tostring(math.random(1, 1e9))

wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"

function setup(thread)
  counter = counter + 1
  thread:set("thread_id", counter)
end

local sent = 0
request = function()
  sent = sent + 1
  local body = "url=http%3A%2F%2Fbench%2Eexample%2F" .. prefix .. "%2F" .. tostring(thread_id) .. "%2F" ..
               tostring(sent) .. "%3Fq%3D%E4%B8%AD%E6%96%87&type=t.cn"
  return wrk.format(nil, "/url.php", nil, body)
end


done = function(summary, latency, requests)
  io.write(string.format("non-200 answers: %d\n", summary.errors.status))
end
