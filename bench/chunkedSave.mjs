// A save_text call to the loopback host whose text goes as a chunked body of many megabytes, for the
// browser tests and the audit of the host's size limit.
import { Buffer } from 'node:buffer';
import { connect } from 'node:net';
import { setTimeout } from 'node:timers';

// Resolves once the socket can take more, or is closed.
function drained(s) {
  return new Promise((ok) => {
    const both = () => {
      s.off('drain', both);
      s.off('close', both);
      ok();
    };
    s.on('drain', both);
    s.on('close', both);
  });
}

/**
 * Sends save_text of `megabytes` MB of "x" to `path`, chunked a megabyte at a time, and stops sending as soon
 * as the host answers or closes. Resolves with what the host answered.
 */
export function chunkedSave(at, token, path, megabytes) {
  return new Promise((ok) => {
    const s = connect(at.port, at.host);
    let got = '';
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      s.destroy();
      ok(got);
    };
    s.on('data', (d) => {
      got += d.toString('latin1');
      if (got.includes('\r\n\r\n')) setTimeout(finish, 200);
    });
    s.on('close', finish);
    s.on('error', finish);
    s.on('connect', async () => {
      const size = (data) => `${Buffer.byteLength(data).toString(16)}\r\n`;
      s.write(
        `POST /ipc/save_text HTTP/1.1\r\nHost: ${at.host}:${at.port}\r\nX-Korvel-Token: ${token}\r\n` +
          `Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n`,
      );
      const start = `{"path":${JSON.stringify(path)},"text":"`;
      s.write(`${size(start)}${start}\r\n`);
      const mb = Buffer.alloc(1 << 20, 'x');
      for (let i = 0; i < megabytes && !done; ++i) {
        s.write(size(mb));
        s.write(mb);
        if (!s.write('\r\n')) await drained(s);
      }
      if (!done) s.write(`2\r\n"}\r\n0\r\n\r\n`);
    });
  });
}
