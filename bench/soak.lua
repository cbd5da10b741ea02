-- wrk script of the soak (bench/soak.mjs): every connection is a polling
-- client, asking for the device page's poll answer once per interval.
--   wrk ... -s bench/soak.lua URL -- INTERVAL_MS
local interval = 1000

function init(args)
  interval = tonumber(args[1]) or interval
end

function request()
  return wrk.format("GET", "/Corvane/Corvane.asp?ClientAction=y")
end

function delay()
  return interval
end
