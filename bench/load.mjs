// The reference host under load, beside a one-worker nginx serving the same
// bytes from files in the same run (wrk, keep-alive). nginx is set up as its
// users tune it for static files: sendfile, the open file kept in
// open_file_cache, no access log, keep-alive as the host keeps it. Run by
// scripts/bench-load.
//
//   node bench/load.mjs --build DIR [--duration 10] [--runs 3] [--connections 1,20,100,1000]
//                       [--answers poll,full-screen,led-image] [--extras yes|no] [--wrk-threads N]
//
// Prints, per answer and number of connections, the medians of requests/s,
// p50 and p99 of host and nginx, errors, and the host's RSS before, during
// and after; the host's RSS with 1,000 idle connections open; a slow-client
// run (100 clients sending one header line every 2 s while 20 others poll);
// and last the targets: host ÷ nginx and the host's p99 per answer at 20 and
// 100 connections, and the RSS with 1,000 idle connections, each beside its
// bound.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith('--') ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []),
);
const buildDir = path.resolve(args.build || 'build/bench');
const sourceDir = path.resolve(import.meta.dirname, '..');
const duration = Number(args.duration || 10);
const runs = Number(args.runs || 3);
const connectionCounts = (args.connections || '1,20,100,1000').split(',').map(Number);
// wrk's threads: at most one per connection, and by default no more than 4
// (each is a loop of its own; more only take cores from the servers).
const wrkThreads = Number(args['wrk-threads'] || 4);
// The answers to run (names with dashes for blanks), and whether the idle
// connections and the slow clients are measured too.
const answerNames = (args.answers || 'poll,full-screen,led-image').toLowerCase().split(',');
const extras = (args.extras || 'yes') !== 'no';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

const rssKb = (pid) => {
  const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/);
  return m ? Number(m[1]) : 0;
};

async function waitForHttp(url) {
  for (let i = 0; i < 200; i++) {
    try {
      const res = await fetch(url);
      await res.arrayBuffer();
      if (res.status !== 200) throw new Error(`${url} answers ${res.status}`);
      return;
    } catch {
      await sleep(50);
    }
  }
  throw new Error(`no answer from ${url}`);
}

// wrk's figures: requests/s, p50 and p99 in ms, errors (socket errors and
// answers other than 2xx/3xx) and what they were.
// `pid`: a process whose largest RSS during the run is reported too.
async function wrk(url, connections, seconds, pid) {
  const threads = Math.min(connections, wrkThreads);
  let rss = 0;
  const sampler = pid ? setInterval(() => (rss = Math.max(rss, rssKb(pid))), 250) : null;
  const out = await new Promise((resolve, reject) => {
    const child = spawn('wrk', ['-t', String(threads), '-c', String(connections), '-d', `${seconds}s`, '--latency', '--timeout', '2s', url]);
    let text = '';
    child.stdout.on('data', (d) => (text += d));
    child.on('error', reject);
    child.on('exit', () => resolve(text));
  });
  if (sampler) clearInterval(sampler);
  const ms = (text) => {
    const m = text.match(/([\d.]+)(us|ms|s)\b/);
    if (!m) return NaN;
    return Number(m[1]) * { us: 0.001, ms: 1, s: 1000 }[m[2]];
  };
  const line = (label) => (out.match(new RegExp(`^\\s*${label}\\s+(\\S+)`, 'm')) || [])[1] || '';
  const socket = out.match(/Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)/);
  const non2xx = out.match(/Non-2xx or 3xx responses: (\d+)/);
  const errors = (socket ? socket.slice(1).reduce((a, b) => a + Number(b), 0) : 0) + (non2xx ? Number(non2xx[1]) : 0);
  const kinds = { connect: 0, read: 0, write: 0, timeout: 0, 'non-2xx': non2xx ? Number(non2xx[1]) : 0 };
  if (socket) ['connect', 'read', 'write', 'timeout'].forEach((k, i) => (kinds[k] = Number(socket[i + 1])));
  return {
    kinds,
    rps: Number((out.match(/Requests\/sec:\s+([\d.]+)/) || [])[1] || 0),
    p50: ms(line('50%')),
    p99: ms(line('99%')),
    errors,
    timeouts: socket ? Number(socket[4]) : 0,
    rss,
  };
}

// Errors summed over runs, with their kinds: "12 (timeout 12)".
const errorText = (results) => {
  const sum = {};
  for (const r of results) for (const [k, v] of Object.entries(r.kinds)) sum[k] = (sum[k] || 0) + v;
  const total = Object.values(sum).reduce((a, b) => a + b, 0);
  const parts = Object.entries(sum).filter(([, v]) => v > 0).map(([k, v]) => `${k} ${v}`);
  return total ? `${total} (${parts.join(', ')})` : '0';
};

const load = () => os.loadavg().map((x) => x.toFixed(1)).join(' ');

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

// Answers of the demo host as the page asks for them, the file nginx serves
// the same bytes from (its name gives the same Content-Type), and the
// targets: the least host ÷ nginx at 20 and 100 connections, the most host
// p99 at 100 connections (ms).
const ANSWERS = [
  { name: 'poll', path: '/Corvane/Corvane.asp?ClientAction=y', file: 'poll.html', ratio: 0.8, p99: 5 },
  { name: 'full screen', path: '/Corvane/Corvane.asp?ClientAction=xx', file: 'full-screen.html', ratio: 0.5, p99: 10 },
  { name: 'LED image', path: '/Corvane/led-green.gif', file: 'led-image.gif', ratio: 1.4 },
];
// The most host RSS with 1,000 idle connections open (MB).
const IDLE_RSS_TARGET_MB = 16;
const TARGET_CONNECTIONS = [20, 100];

// The status line and headers of one answer, in bytes.
async function headBytes(port, target) {
  return new Promise((resolve, reject) => {
    const s = net.connect(port, '127.0.0.1', () => s.write(`GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`));
    let data = Buffer.alloc(0);
    s.on('data', (d) => {
      data = Buffer.concat([data, d]);
      const end = data.indexOf('\r\n\r\n');
      if (end >= 0) {
        s.destroy();
        resolve(end + 4);
      }
    });
    s.on('error', reject);
  });
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-load-'));
  fs.chmodSync(work, 0o755);  // nginx's worker may run as another user
  const site = path.join(work, 'site');
  fs.cpSync(path.join(sourceDir, 'demo', 'site'), site, { recursive: true });
  const hostPort = await freePort();
  const host = spawn(
    path.join(buildDir, 'corvane-host'),
    ['--site', site, '--port', String(hostPort), '--plugin', path.join(buildDir, 'hspi_Corvane.so'), '--web', path.join(sourceDir, 'web')],
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
  const hostBase = `http://127.0.0.1:${hostPort}`;
  const nginxPort = await freePort();
  const root = path.join(work, 'nginx-root');
  fs.mkdirSync(root, { mode: 0o755 });
  let nginx;
  try {
    await waitForHttp(hostBase + '/stat');
    // Files of the same sizes as the host's answers. (The first answer of a
    // new host is always a full screen: each is asked for twice.)
    for (const a of ANSWERS) {
      await (await fetch(hostBase + a.path)).arrayBuffer();
      const body = Buffer.from(await (await fetch(hostBase + a.path)).arrayBuffer());
      a.bytes = body.length;
      fs.writeFileSync(path.join(root, a.file), body, { mode: 0o644 });
    }
    const conf = path.join(work, 'nginx.conf');
    fs.writeFileSync(
      conf,
      `daemon off;
worker_processes 1;
pid ${work}/nginx.pid;
error_log ${work}/nginx-error.log;
events { worker_connections 4096; multi_accept on; }
http {
  access_log off;
  client_body_temp_path ${work}/nginx-body;
  proxy_temp_path ${work}/nginx-proxy;
  fastcgi_temp_path ${work}/nginx-fastcgi;
  uwsgi_temp_path ${work}/nginx-uwsgi;
  scgi_temp_path ${work}/nginx-scgi;
  types { text/html html; image/gif gif; }
  # Static files as nginx's users serve them: sent by the kernel from the
  # file, headers and the file's start in one packet, the descriptor and the
  # file's facts kept open between requests.
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  open_file_cache max=1000 inactive=20s;
  open_file_cache_valid 30s;
  open_file_cache_min_uses 2;
  open_file_cache_errors on;
  # Keep-alive as the host keeps it: an idle connection closed after 10 s,
  # any number of requests on one connection.
  keepalive_timeout 10s;
  keepalive_requests 1000000;
  server { listen 127.0.0.1:${nginxPort}; root ${root}; }
}
`,
    );
    nginx = spawn('nginx', ['-c', conf, '-p', work], { stdio: ['ignore', 'ignore', 'inherit'] });
    await waitForHttp(`http://127.0.0.1:${nginxPort}/${ANSWERS[0].file}`);

    console.log(`wrk, keep-alive, ${duration} s per run, medians of ${runs} runs; nginx: one worker, the same bytes from files`);
    console.log(
      `machine: ${os.cpus().length} cores, load average ${load()} at the start; ` +
        `open files: ${process.env.CORVANE_OPEN_FILES || 'not raised'}; wrk threads: up to ${wrkThreads}`,
    );
    const heads = [];
    for (const a of ANSWERS) heads.push(`${a.name} ${await headBytes(hostPort, a.path)} / ${await headBytes(nginxPort, '/' + a.file)}`);
    console.log(`answer heads (status line and headers) in bytes, host / nginx: ${heads.join(', ')}`);
    const rssStart = rssKb(host.pid);
    console.log(`host RSS at start: ${(rssStart / 1024).toFixed(1)} MB`);
    const idleRss = [];
    if (extras) idleRss.push(await idleConnectionsRss(hostPort, host.pid, 1000));
    console.log('');
    console.log('| answer | bytes | connections | host req/s | nginx req/s | host ÷ nginx | host p50 ms | host p99 ms | nginx p99 ms | host errors | nginx errors | host RSS during, MB |');
    console.log('|---|---|---|---|---|---|---|---|---|---|---|---|');
    for (const a of ANSWERS) {
      if (!answerNames.includes(a.name.toLowerCase().replace(/ /g, '-'))) continue;
      for (const c of connectionCounts) {
        const h = [];
        const n = [];
        for (let r = 0; r < runs; r++) {
          h.push(await wrk(hostBase + a.path, c, duration, host.pid));
          n.push(await wrk(`http://127.0.0.1:${nginxPort}/${a.file}`, c, duration));
        }
        const rssDuring = Math.max(...h.map((x) => x.rss));
        const hr = median(h.map((x) => x.rps));
        const nr = median(n.map((x) => x.rps));
        const errors = errorText(h);
        const nginxErrors = errorText(n);
        a.results = { ...a.results, [c]: { ratio: hr / nr, p99: median(h.map((x) => x.p99)) } };
        console.log(
          `| ${a.name} | ${a.bytes} | ${c} | ${hr.toFixed(0)} | ${nr.toFixed(0)} | ${(hr / nr).toFixed(2)} | ` +
            `${median(h.map((x) => x.p50)).toFixed(2)} | ${median(h.map((x) => x.p99)).toFixed(2)} | ` +
            `${median(n.map((x) => x.p99)).toFixed(2)} | ${errors} | ${nginxErrors} | ${(rssDuring / 1024).toFixed(1)} |`,
        );
      }
    }
    console.log(`\nload average at the end of the table: ${load()}`);
    console.log(`host RSS after: ${(rssKb(host.pid) / 1024).toFixed(1)} MB`);
    if (extras) {
      idleRss.push(await idleConnectionsRss(hostPort, host.pid, 1000));
      await slowClients(hostPort, hostBase);
    }
    console.log(`host RSS at the end: ${(rssKb(host.pid) / 1024).toFixed(1)} MB`);
    printTargets(idleRss);
  } finally {
    if (nginx) nginx.kill('SIGTERM');
    host.kill('SIGTERM');
    await sleep(500);
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// The host's RSS with `count` idle connections open, `runs` times (each
// time opened afresh); prints each and returns the median in MB.
async function idleConnectionsRss(port, pid, count) {
  const figures = [];
  for (let r = 0; r < runs; r++) {
    const sockets = [];
    for (let i = 0; i < count; i++) {
      sockets.push(
        await new Promise((resolve, reject) => {
          const s = net.connect(port, '127.0.0.1', () => resolve(s));
          s.on('error', reject);
        }),
      );
    }
    await sleep(300);
    figures.push(rssKb(pid) / 1024);
    for (const s of sockets) s.destroy();
    await sleep(300);
  }
  const mb = median(figures);
  console.log(
    `host RSS with ${count} idle connections open: median ${mb.toFixed(1)} MB (${figures.map((x) => x.toFixed(1)).join(', ')})`,
  );
  return mb;
}

// The targets beside the figures of this run: "0.31 (≥ 0.8: no)"; a figure
// not measured in this run (left out by --answers, --connections or
// --extras) shows as "not run".
function printTargets(idleRss) {
  const verdict = (value, bound, atLeast, unit = '') =>
    `${value.toFixed(2)}${unit} (${atLeast ? '≥' : '<'} ${bound}: ${(atLeast ? value >= bound : value < bound) ? 'met' : 'NOT met'})`;
  console.log('\ntargets (host ÷ nginx: ratio of the medians; p99: the host\'s median p99):');
  console.log('| answer | connections | host ÷ nginx | host p99 ms |');
  console.log('|---|---|---|---|');
  for (const a of ANSWERS) {
    for (const c of TARGET_CONNECTIONS) {
      const r = a.results?.[c];
      const ratio = r ? verdict(r.ratio, a.ratio, true) : 'not run';
      const p99 = !r ? 'not run' : a.p99 && c === 100 ? verdict(r.p99, a.p99, false) : r.p99.toFixed(2);
      console.log(`| ${a.name} | ${c} | ${ratio} | ${p99} |`);
    }
  }
  const rss = idleRss.length ? verdict(Math.max(...idleRss), IDLE_RSS_TARGET_MB, false, ' MB') : 'not run';
  console.log(`host RSS with 1,000 idle connections open, the higher of the medians before and after the table: ${rss}`);
}

// 100 clients that send one header line every 2 s (one cut off by the host
// comes back at once), while wrk polls with 20 others.
async function slowClients(port, base) {
  let cut = 0;
  let running = true;
  const slow = new Set();
  const open = () => {
    const s = net.connect(port, '127.0.0.1');
    let n = 0;
    const timer = setInterval(() => s.writable && s.write(`X-Slow-${n++}: 1\r\n`), 2000);
    s.on('error', () => {});
    s.on('close', () => {
      clearInterval(timer);
      slow.delete(s);
      if (!running) return;
      cut++;
      open();
    });
    s.resume();
    s.write('GET /Corvane/Corvane.asp?ClientAction=y HTTP/1.1\r\nHost: 127.0.0.1\r\n');
    slow.add(s);
  };
  for (let i = 0; i < 100; i++) open();
  await sleep(500);
  const result = await wrk(base + ANSWERS[0].path, 20, duration);
  running = false;
  console.log(
    `\nslow clients: 100 sending a header line every 2 s; 20 others polling: ${result.rps.toFixed(0)} req/s, ` +
      `p50 ${result.p50.toFixed(2)} ms, p99 ${result.p99.toFixed(2)} ms, errors ${result.errors}`,
  );
  console.log(`slow clients cut off by the host (408) during the run: ${cut}`);
  for (const s of slow) s.destroy();
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
