// Real web servers as a club would set them up, serving a folder over HTTPS on 127.0.0.1: Debian's
// nginx and Apache, each with compression on as Debian's own configuration has it (nginx's gzip
// with the types of its commented example; Apache's mod_deflate with Debian's deflate.conf), and
// the types of their own mime.types. The certificate comes from a local certificate authority
// made for the run, which each test browser is told to trust (driver.mjs's start_engine takes
// the `tls` made here: Chromium the certificate's key hash, WebKit the certificate, Firefox a
// profile whose certificate store holds the authority). A host may
// send a Content-Security-Policy with every file, as a publisher who follows docs/web.md does.
// Each host writes an access log, from which sent() tells how often each path was answered in
// full.
import {execFileSync} from "node:child_process";
import {chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";

import {end_group, start} from "./processes.mjs";
import {free_port} from "./server.mjs";

export const host_kinds = ["nginx", "apache"];

const wait_limit_ms = 20000;

// Runs openssl with the arguments, and `input` on its standard input; its output.
const openssl = (args, input = "") => execFileSync("openssl", args, {input, stdio: ["pipe", "pipe", "pipe"]});

// A certificate authority and a certificate for 127.0.0.1 that it signed, in a folder of their
// own (readable by Apache's user); `spki` is the certificate's public key hash, which Chromium
// takes as trusted; `firefox_profile`, a Firefox profile that trusts the authority.
export function make_certificates() {
    const folder = mkdtempSync(join(tmpdir(), "qdrill-tls-"));
    chmodSync(folder, 0o755);
    const at = (name) => join(folder, name);
    openssl(["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=qcode-drill test CA",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
             "-keyout", at("ca.key"), "-out", at("ca.pem")]);
    openssl(["req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
             "-keyout", at("host.key"), "-out", at("host.csr")]);
    writeFileSync(at("host.ext"), "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n" +
                                  "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    openssl(["x509", "-req", "-in", at("host.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"),
             "-CAcreateserial", "-days", "2", "-extfile", at("host.ext"), "-out", at("host.pem")]);
    chmodSync(at("host.key"), 0o644);
    const key = openssl(["x509", "-in", at("host.pem"), "-pubkey", "-noout"]);
    const der = openssl(["pkey", "-pubin", "-outform", "der"], key);
    const spki = openssl(["dgst", "-sha256", "-binary"], der).toString("base64");
    const firefox_profile = at("firefox-profile");
    mkdirSync(firefox_profile);
    execFileSync("certutil", ["-N", "-d", `sql:${firefox_profile}`, "--empty-password"]);
    execFileSync("certutil", ["-A", "-d", `sql:${firefox_profile}`, "-n", "qcode-drill test CA", "-t", "C,,",
                              "-i", at("ca.pem")]);
    return {folder, ca: at("ca.pem"), certificate: at("host.pem"), key: at("host.key"), spki, firefox_profile,
            remove: () => rmSync(folder, {recursive: true, force: true})};
}

function nginx_config({prefix, port, root, tls, policy}) {
    return `daemon off;
worker_processes 1;
pid ${prefix}/nginx.pid;
error_log ${prefix}/error.log;
events {}
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log ${prefix}/access.log;
    client_body_temp_path ${prefix};
    proxy_temp_path ${prefix};
    fastcgi_temp_path ${prefix};
    uwsgi_temp_path ${prefix};
    scgi_temp_path ${prefix};
    gzip on;
    gzip_types text/plain text/css application/json application/javascript text/xml application/xml application/xml+rss text/javascript;
    server {
        listen 127.0.0.1:${port} ssl;
        ssl_certificate ${tls.certificate};
        ssl_certificate_key ${tls.key};
        root ${root};
        index index.html;
${policy ? `        add_header Content-Security-Policy "${policy}" always;
` : ""}    }
}
`;
}

function apache_config({prefix, port, root, tls, policy}) {
    const modules = ["mpm_event", "authz_core", "mime", "dir", "filter", "deflate", "socache_shmcb", "ssl",
                     "headers"];
    return `ServerRoot ${prefix}
ServerName 127.0.0.1
Listen 127.0.0.1:${port}
PidFile ${prefix}/apache.pid
Mutex file:${prefix}
ErrorLog ${prefix}/error.log
User www-data
Group www-data
${modules.map((name) => `LoadModule ${name}_module /usr/lib/apache2/modules/mod_${name}.so`).join("\n")}
TypesConfig /etc/mime.types
Include /etc/apache2/mods-available/deflate.conf
LogFormat "%>s %U" sent
CustomLog ${prefix}/access.log sent
DirectoryIndex index.html
DocumentRoot ${root}
<Directory />
    Require all granted
</Directory>
SSLEngine on
SSLCertificateFile ${tls.certificate}
SSLCertificateKeyFile ${tls.key}
SSLSessionCache shmcb:${prefix}/ssl_cache(512000)
${policy ? `Header always set Content-Security-Policy "${policy}"
` : ""}`;
}

// Starts a host of the kind serving `root` over HTTPS with the certificates of make_certificates(),
// sending `policy` as the Content-Security-Policy of every file if given.
export async function start_host(kind, root, tls, {policy} = {}) {
    const prefix = mkdtempSync(join(tmpdir(), `qdrill-${kind}-`));
    chmodSync(prefix, 0o777);
    const port = await free_port();
    const config = join(prefix, `${kind}.conf`);
    writeFileSync(config, (kind === "nginx" ? nginx_config : apache_config)({prefix, port, root, tls, policy}));
    const command = kind === "nginx" ? ["nginx", ["-c", config, "-p", prefix, "-e", join(prefix, "error.log")]]
        : ["apache2", ["-f", config, "-DFOREGROUND"]];
    const server = start(...command, {stdio: "ignore"});
    const url = `https://127.0.0.1:${port}/`;
    const until = Date.now() + wait_limit_ms;
    for (;;) {
        try {
            execFileSync("openssl", ["s_client", "-connect", `127.0.0.1:${port}`, "-brief"],
                         {input: "", stdio: ["pipe", "ignore", "ignore"], timeout: 5000});
            break;
        } catch {
            if (server.exitCode !== null || Date.now() > until) {
                let log = "";
                try {
                    log = readFileSync(join(prefix, "error.log"), "utf8");
                } catch {
                    // no log written
                }
                end_group(server.pid);
                throw new Error(`${kind} did not start on port ${port}: ${log}`);
            }
            await new Promise((resolve) => setTimeout(resolve, 100));
        }
    }
    return {
        url,
        // How often the host answered each path in full (status 200), by its access log.
        sent() {
            const counts = {};
            let log = "";
            try {
                log = readFileSync(join(prefix, "access.log"), "utf8");
            } catch {
                return counts;
            }
            for (const line of log.split("\n").filter(Boolean)) {
                // nginx's combined format: "GET /path HTTP/1.1" 200 ...; Apache's: 200 /path
                const [status, path] = kind === "nginx"
                    ? [line.split('"')[2].trim().split(" ")[0], line.split('"')[1].split(" ")[1].split("?")[0]]
                    : line.split(" ");
                if (status === "200") {
                    counts[path] = (counts[path] ?? 0) + 1;
                }
            }
            return counts;
        },
        async close() {
            if (server.exitCode === null) {
                const ended = new Promise((resolve) => server.once("exit", resolve));
                server.kill("SIGTERM");
                await Promise.race([ended, new Promise((resolve) => setTimeout(resolve, 5000))]);
            }
            end_group(server.pid);
            rmSync(prefix, {recursive: true, force: true});
        },
    };
}
