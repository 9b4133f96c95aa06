// The page's service worker, which makes it an app that works offline: every file of the
// page is kept in the browser's cache when the worker is installed, and each request of
// the page goes to the server first and to the cache when the server cannot be reached,
// so that a page once loaded opens without a connection and an updated page is taken as
// soon as the server gives it. Only the page's own files are asked for or kept.
"use strict";

const CACHE = "korumi-page";
const FILES = [
  "./",
  "index.html",
  "korumi.js",
  "crc32.js",
  "png.js",
  "zip.js",
  "reasons.js",
  "texts.js",
  "app.js",
  "style.css",
  "manifest.webmanifest",
  "icon.svg",
];

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll(FILES))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)));
        }
        return response;
      })
      .catch(() =>
        caches.match(request, { ignoreSearch: true }).then((kept) => kept || Promise.reject(new Error("offline"))),
      ),
  );
});
