#!/usr/bin/env node
// A small static server for the pages of the web build: one folder (build/web/site by default)
// on 127.0.0.1 only, GET and HEAD only, nothing outside the folder (no "..", no link that leads
// out), with the content types a browser wants for modules and WebAssembly and a policy that
// lets a page load nothing from another origin.
//   node web/serve.mjs [--port N] [--root DIR]      (port 8080; 0 picks a free one)
// It prints "serving DIR at http://127.0.0.1:PORT/" once it listens; Ctrl-C stops it.
import { createReadStream } from 'node:fs';
import { realpath, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, relative, resolve, sep, isAbsolute } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};
// Everything from this origin; WebAssembly compiled, nothing evaluated from text.
const POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; " +
  "style-src 'self'; img-src 'self' data: blob:; media-src 'self' blob:; object-src 'none'; " +
  "base-uri 'none'; frame-ancestors 'none'; form-action 'none'";

function usage(message) {
  process.stderr.write(`serve.mjs: ${message}\nusage: node web/serve.mjs [--port N] [--root DIR]\n`);
  process.exit(2);
}

function parseArguments(args) {
  const here = fileURLToPath(new URL('.', import.meta.url));
  const options = { port: 8080, root: resolve(here, '..', 'build', 'web', 'site') };
  for (let i = 0; i < args.length; i++) {
    const [name, inline] = args[i].split(/=(.*)/s, 2);
    const value = () => inline ?? args[++i] ?? usage(`${name} needs a value`);
    if (name === '--port') {
      const port = Number(value());
      if (!Number.isInteger(port) || port < 0 || port > 65535) usage('the port is 0..65535');
      options.port = port;
    } else if (name === '--root') {
      options.root = resolve(value());
    } else if (name === '-h' || name === '--help') {
      process.stdout.write('usage: node web/serve.mjs [--port N] [--root DIR]\n');
      process.exit(0);
    } else {
      usage(`unknown option ${args[i]}`);
    }
  }
  return options;
}

// The file a request path names inside `root`, or null: decoded, without NUL or "..", and
// with every link resolved inside the root.
async function fileFor(root, url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://127.0.0.1').pathname);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  let file = resolve(root, '.' + path);
  const inside = (p) => {
    const r = relative(root, p);
    return r === '' || (!r.startsWith('..' + sep) && r !== '..' && !isAbsolute(r));
  };
  if (!inside(file)) return null;
  try {
    file = await realpath(file);
    if (!inside(file)) return null;
    let info = await stat(file);
    if (info.isDirectory()) {
      file = join(file, 'index.html');
      info = await stat(file);
    }
    return info.isFile() ? { file, size: info.size } : null;
  } catch {
    return null;
  }
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  let root;
  try {
    root = await realpath(options.root);
  } catch (error) {
    usage(`cannot serve ${options.root}: ${error.message}`);
  }
  const server = createServer(async (request, response) => {
    const headers = {
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
      'Content-Security-Policy': POLICY,
      'Cross-Origin-Resource-Policy': 'same-origin',
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { ...headers, Allow: 'GET, HEAD' }).end();
      return;
    }
    const found = await fileFor(root, request.url);
    if (!found) {
      response.writeHead(404, { ...headers, 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    response.writeHead(200, {
      ...headers,
      'Content-Type': TYPES[extname(found.file).toLowerCase()] ?? 'application/octet-stream',
      'Content-Length': found.size,
    });
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    const stream = createReadStream(found.file);
    stream.on('error', () => response.destroy());
    stream.pipe(response);
  });
  server.on('error', (error) => {
    process.stderr.write(`serve.mjs: ${error.message}\n`);
    process.exit(1);
  });
  server.listen(options.port, '127.0.0.1', () => {
    const { port } = server.address();
    process.stdout.write(`serving ${root} at http://127.0.0.1:${port}/\n`);
  });
  const stop = () => {
    server.close(() => process.exit(0));
    server.closeAllConnections();
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main();
