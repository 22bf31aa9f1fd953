// The world map page: the terrain tiles, borders, labels and frames drawn from the world's data,
// the line under the pointer, go-to, the problem files, and the view kept in the address.
// Names from the files are only ever set as text.
(function () {
  'use strict';
  var world = window.vardokWorld;
  var REGION = 32768, BLOCK = 128, BLOCKS = 256, TOP = 8, MAX_ZOOM = 11, LABEL_ZOOM = 6;
  var X0 = 20, Y0 = 18;  // the region whose corner with the smallest x and y is world (0, 0)
  var DOT = ' \u00b7 ';

  // Leaflet's plane: lng is world x, lat world y, y down; at zoom 8 a pixel is a block and
  // pixel 0 the corner of region 0_0, as the tiles are numbered.
  var crs = L.extend({}, L.CRS.Simple, {
    transformation: new L.Transformation(1 / REGION, X0, 1 / REGION, Y0)
  });
  function point(x, y) { return L.latLng(y, x); }
  function corner(rx, ry) { return {x: (rx - X0) * REGION, y: (ry - Y0) * REGION}; }
  function label(rx, ry) {
    var two = function (n) { return n < 10 ? '0' + n : String(n); };
    return two(rx) + '_' + two(ry);
  }
  function squareBounds(rx, ry) {
    var c = corner(rx, ry);
    return L.latLngBounds(point(c.x, c.y), point(c.x + REGION, c.y + REGION));
  }

  // The tiles written: those over a square with terrain, at every level.
  var tiles = {};
  var terrain = {};
  world.terrain.forEach(function (s) {
    terrain[label(s[0], s[1])] = true;
    for (var z = 0; z <= TOP; ++z)
      tiles[z + '/' + (s[0] >> (TOP - z)) + '/' + (s[1] >> (TOP - z))] = true;
  });
  var Tiles = L.TileLayer.extend({
    _isValidTile: function (c) { return tiles[c.z + '/' + c.x + '/' + c.y] === true; }
  });

  var map = L.map('map', {crs: crs, minZoom: 0, maxZoom: MAX_ZOOM, attributionControl: false});
  new Tiles('tiles/{z}/{x}/{y}.png',
            {tileSize: BLOCKS, minZoom: 0, maxZoom: MAX_ZOOM, maxNativeZoom: TOP}).addTo(map);

  // The file drawn at each square, and the frames and labels over the tiles.
  var squares = {};
  var labels = L.layerGroup();
  world.files.forEach(function (file) {
    if (file.rect === null) return;
    var rx = file.region[0], ry = file.region[1];
    squares[label(rx, ry)] = file;
    var ok = file.status === 'ok';
    var broken = file.status === 'wrong_signature' || file.status === 'unreadable';
    var frame = L.rectangle(squareBounds(rx, ry), {
      color: ok ? '#606060' : '#e60000', weight: 1, opacity: 1,
      // A square not ok is filled, if only invisibly, so that its tip shows anywhere over it.
      fillColor: '#e60000', fillOpacity: broken ? 0.25 : 0, fill: !ok, interactive: !ok
    }).addTo(map);
    if (!ok) {
      var tip = document.createElement('div');
      tip.className = 'frame-tip';
      tip.textContent = file.file + '\n' + file.status + ': ' + file.first_message;
      frame.bindTooltip(tip, {sticky: true});
    }
    var text = document.createElement('span');
    text.textContent = label(rx, ry);
    var c = corner(rx, ry);
    L.marker(point(c.x, c.y), {
      icon: L.divIcon({className: 'region-label', html: text, iconSize: null, iconAnchor: [-2, -2]}),
      interactive: false, keyboard: false
    }).addTo(labels);
  });
  labels.addTo(map);
  function showLabels() {
    L.DomUtil[map.getZoom() >= LABEL_ZOOM ? 'removeClass' : 'addClass'](map.getContainer(),
                                                                         'labels-hidden');
  }
  map.on('zoomend', showLabels);

  // The problem files, each flying to its square when it has one.
  var problems = world.files.filter(function (f) {
    return f.status !== 'ok' || f.rect === null;
  });
  document.getElementById('problems-title').textContent =
      problems.length ? problems.length + ' files not ok or not drawn' : 'every file ok and drawn';
  problems.forEach(function (file) {
    var item = document.createElement('li');
    var where = file.rect !== null ? label(file.region[0], file.region[1]) :
        file.drawn_instead !== null ? 'not drawn: ' + file.drawn_instead + ' drawn instead' :
        'not placed';
    item.textContent = file.file + ' \u2014 ' + file.status + DOT + where +
                       (file.first_message ? DOT + file.first_message : '');
    if (file.region !== null) {
      item.addEventListener('click', function () {
        map.flyToBounds(squareBounds(file.region[0], file.region[1]));
      });
    }
    document.getElementById('problems').appendChild(item);
  });

  // Each region's blocks, loaded as a script the first time the pointer is over it.
  var regionData = {};
  window.vardokRegionData = function (name, base64) {
    var bytes = Uint8Array.from(atob(base64), function (ch) { return ch.charCodeAt(0); });
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
    new Response(stream).arrayBuffer().then(function (buffer) {
      var b = new Uint8Array(buffer);
      var n = (b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24) >>> 0;
      var type = new Uint16Array(n), height = new Int16Array(n), water = new Int16Array(n);
      var h = 0, w = 0;
      for (var k = 0; k < n; ++k) {
        type[k] = b[4 + k] | b[4 + n + k] << 8;
        h = (h + (b[4 + 2 * n + k] | b[4 + 3 * n + k] << 8)) << 16 >> 16;
        w = (w + (b[4 + 4 * n + k] | b[4 + 5 * n + k] << 8)) << 16 >> 16;
        height[k] = h;
        water[k] = w;
      }
      regionData[name] = {blocks: n, type: type, height: height, water: water};
      showLine();
    });
  };
  function askData(name) {
    if (regionData[name] !== undefined) return;
    regionData[name] = null;
    var script = document.createElement('script');
    script.src = 'data/' + name + '.js';
    document.body.appendChild(script);
  }
  function kind(type) {
    if (type === 0) return 'flat';
    if (type === 0x40) return 'complex';
    return 'multilayer ' + ('000' + type.toString(16).toUpperCase()).slice(-4);
  }

  // The line under the map: world x y, region, block and what the block is.
  var line = document.getElementById('line');
  var pointer = null;
  function lineFor(x, y) {
    var rx = Math.floor(x / REGION) + X0, ry = Math.floor(y / REGION) + Y0;
    var c = corner(rx, ry);
    var i = Math.floor((x - c.x) / BLOCK), j = Math.floor((y - c.y) / BLOCK);
    var name = label(rx, ry);
    var fields = ['x=' + Math.floor(x) + ' y=' + Math.floor(y), 'region ' + name];
    var file = squares[name];
    if (rx < 0 || ry < 0 || rx > 255 || ry > 255) return fields.join(DOT);
    fields.push('block ' + i + ', ' + j);
    if (file === undefined) return fields.concat('no file here').join(DOT);
    if (terrain[name]) {
      askData(name);
      var data = regionData[name];
      if (!data) {
        fields.push('reading\u2026');
      } else if (i * BLOCKS + j < data.blocks) {
        var k = i * BLOCKS + j;
        fields.push(kind(data.type[k]), 'height ' + data.height[k], 'water ' + data.water[k]);
      }
    }
    if (file.status !== 'ok') fields.push(file.status);
    return fields.join(DOT);
  }
  function showLine() {
    line.textContent = pointer ? lineFor(pointer.lng, pointer.lat) : '';
  }
  map.on('mousemove', function (e) { pointer = e.latlng; showLine(); });
  map.on('mouseout', function () { pointer = null; showLine(); });

  // Go-to: "X Y" in world units, "xx_yy" for a region's centre, "xx_yy I J" for a block's
  // corner; spaces, commas or semicolons between the parts, anything after a tab ignored.
  var FORMS = 'expected X Y (world units), xx_yy (a region) or xx_yy I J (a block)';
  function parseGoTo(text) {
    var parts = text.split('\t')[0].split(/[ ,;]+/).filter(function (p) { return p !== ''; });
    var number = /^-?(\d+\.?\d*|\.\d+)$/, whole = /^\d+$/;
    if (parts.length === 2 && number.test(parts[0]) && number.test(parts[1]))
      return {x: Number(parts[0]), y: Number(parts[1])};
    var region = parts.length ? /^(\d+)_(\d+)$/.exec(parts[0]) : null;
    if (region && parts.length === 1) {
      var c = corner(Number(region[1]), Number(region[2]));
      return {x: c.x + REGION / 2, y: c.y + REGION / 2};
    }
    if (region && parts.length === 3) {
      if (!whole.test(parts[1]) || !whole.test(parts[2]) || Number(parts[1]) >= BLOCKS ||
          Number(parts[2]) >= BLOCKS)
        return 'a block of a region is 0 to 255 each way';
      var b = corner(Number(region[1]), Number(region[2]));
      return {x: b.x + Number(parts[1]) * BLOCK, y: b.y + Number(parts[2]) * BLOCK};
    }
    return FORMS;
  }
  var marker = null;
  var gotoError = document.getElementById('goto-error');
  document.getElementById('goto').addEventListener('submit', function (e) {
    e.preventDefault();
    var to = parseGoTo(document.getElementById('goto-text').value);
    if (typeof to === 'string') {
      gotoError.textContent = to;
      return;
    }
    var box = world.box;
    var rx = Math.floor(to.x / REGION) + X0, ry = Math.floor(to.y / REGION) + Y0;
    if (box === null || rx < box[0] || ry < box[1] || rx > box[2] || ry > box[3]) {
      gotoError.textContent = box === null ? 'outside the world: no region' :
          'outside the world: regions ' + label(box[0], box[1]) + ' to ' + label(box[2], box[3]);
      return;
    }
    gotoError.textContent = '';
    if (marker) marker.remove();
    marker = L.circleMarker(point(to.x, to.y), {radius: 6, color: '#0050ff'}).addTo(map);
    map.setView(point(to.x, to.y), Math.max(map.getZoom(), TOP));
  });

  // The view in the address: #x=…&y=…&z=…, world units of the centre and the zoom.
  function viewOfAddress() {
    var v = {};
    location.hash.replace(/^#/, '').split('&').forEach(function (pair) {
      var kv = pair.split('=');
      if (kv.length === 2 && /^-?\d+(\.\d+)?$/.test(kv[1])) v[kv[0]] = Number(kv[1]);
    });
    if (v.x === undefined || v.y === undefined || v.z === undefined) return null;
    return {center: point(v.x, v.y), zoom: Math.max(0, Math.min(MAX_ZOOM, Math.round(v.z)))};
  }
  function keepView() {
    var c = map.getCenter();
    history.replaceState(null, '', '#x=' + Math.round(c.lng) + '&y=' + Math.round(c.lat) +
                         '&z=' + map.getZoom());
  }
  map.on('moveend', keepView);
  var asked = viewOfAddress();
  if (asked) {
    map.setView(asked.center, asked.zoom);
  } else if (world.box !== null) {
    var low = corner(world.box[0], world.box[1]), high = corner(world.box[2] + 1, world.box[3] + 1);
    map.fitBounds(L.latLngBounds(point(low.x, low.y), point(high.x, high.y)));
  } else {
    map.setView(point(0, 0), TOP);
  }
  showLabels();
  window.addEventListener('hashchange', function () {
    var v = viewOfAddress();
    if (v) map.setView(v.center, v.zoom);
  });
})();
