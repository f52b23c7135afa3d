// The note editor page: two editable fields, the question ("rtq_field_title") and the answer
// ("rtq_field_content"), driven by the application through the global RTQEditor.
//
// The page reports to the application by navigations to "callback-NAME:ITEMS" URLs, ITEMS being
// "name=value" pairs joined by "~". Each report goes through a hidden frame of its own, because several
// navigations in one script turn would be merged by the web engine and reports lost. Values the
// application decodes are encoded with encodeURIComponent; field ids are sent as they are.
'use strict';

(function () {
  var TITLE_ID = 'rtq_field_title';
  var CONTENT_ID = 'rtq_field_content';
  var MEDIA_SELECTOR = '[data-rtq-media]';

  // --- Reports to the application ----------------------------------------------------------------

  function item(name, value, raw) {
    var text = value === undefined || value === null ? '' : String(value);
    return name + '=' + (raw ? text : encodeURIComponent(text));
  }

  function send(name, items) {
    var frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.setAttribute('aria-hidden', 'true');
    frame.src = 'callback-' + name + ':' + (items || []).join('~');
    document.documentElement.appendChild(frame);
    // Inserting the frame asked the application about its navigation (the question is on its way when
    // appendChild returns); the frame itself is no longer needed and goes in the next task. Kept longer,
    // frames pile up while the user types, and every one is a document each rendering update of the page
    // visits: a key's report then takes longer to leave the page.
    setTimeout(function () { frame.remove(); }, 0);
  }

  window.addEventListener('error', function (event) {
    send('log-error', [item('line', event.lineno), item('msg', event.message), item('url', event.filename)]);
  });

  // --- Caret -------------------------------------------------------------------------------------

  // The caret's top in page coordinates and its line height, or null without a selection.
  function caretPosition() {
    var selection = window.getSelection();
    if (!selection || selection.rangeCount === 0) return null;
    var range = selection.getRangeAt(0).cloneRange();
    range.collapse(false);
    var rect = null;
    var rects = range.getClientRects();
    if (rects.length > 0) rect = rects[rects.length - 1];
    if (!rect || (rect.top === 0 && rect.height === 0)) {
      var node = range.startContainer;
      var element = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
      if (!element) return null;
      var box = element.getBoundingClientRect();
      var style = window.getComputedStyle(element);
      var line = parseFloat(style.lineHeight);
      if (isNaN(line)) line = parseFloat(style.fontSize) * 1.5;
      return {y: box.top + parseFloat(style.paddingTop || '0') + window.scrollY, height: line};
    }
    return {y: rect.top + window.scrollY, height: rect.height};
  }

  function caretItems() {
    var caret = caretPosition();
    if (!caret) return [];
    return [item('yOffset', Math.round(caret.y)), item('height', Math.round(caret.height))];
  }

  // --- HTML hygiene ------------------------------------------------------------------------------

  var DROPPED_ELEMENTS = 'script, iframe, frame, frameset, object, embed, applet, link, meta, base, style, form, template';
  var URL_ATTRIBUTES = ['href', 'src', 'poster', 'action', 'formaction', 'xlink:href', 'data', 'background'];

  function isScriptUrl(value) {
    var plain = String(value).replace(/[\u0000-\u0020\u007f-\u009f]/g, '').toLowerCase();
    return /^(javascript|vbscript|callback-[a-z-]*):/.test(plain) || plain.indexOf('data:text/html') === 0;
  }

  // Parses note HTML without running or loading anything, and removes what could run script.
  function cleanFragment(html) {
    var template = document.createElement('template');
    template.innerHTML = html;
    var root = template.content;
    root.querySelectorAll(DROPPED_ELEMENTS).forEach(function (node) { node.remove(); });
    root.querySelectorAll('*').forEach(function (element) {
      Array.prototype.slice.call(element.attributes).forEach(function (attribute) {
        var name = attribute.name.toLowerCase();
        if (name.indexOf('on') === 0 || name === 'contenteditable' || name === 'srcdoc' ||
            (URL_ATTRIBUTES.indexOf(name) >= 0 && isScriptUrl(attribute.value))) {
          element.removeAttribute(attribute.name);
        }
      });
    });
    return root;
  }

  // --- Fields ------------------------------------------------------------------------------------

  function hasContent(element) {
    if (element.querySelector('img, video, ' + MEDIA_SELECTOR)) return true;
    return element.textContent.replace(/[\s\u200b]/g, '') !== '';
  }

  function Field(element) {
    this.element = element;
    this.multiline = true;
    var self = this;
    element.addEventListener('focus', function () {
      send('focus-in', [item('id', element.id, true)]);
    });
    element.addEventListener('blur', function () { send('focus-out'); });
    element.addEventListener('input', function () {
      self.refreshPlaceholder();
      send('input', [item('id', element.id, true)].concat(caretItems()));
    });
    element.addEventListener('keydown', function (event) {
      if (!self.multiline && event.key === 'Enter') event.preventDefault();
    });
    element.addEventListener('paste', function (event) {
      if (self.multiline || !event.clipboardData) return;
      event.preventDefault();
      var text = event.clipboardData.getData('text/plain').replace(/[\r\n\u2028\u2029]+/g, ' ');
      document.execCommand('insertText', false, text);
    });
    this.refreshPlaceholder();
  }

  Field.prototype.refreshPlaceholder = function () {
    this.element.classList.toggle('rtq-empty', !hasContent(this.element));
  };
  Field.prototype.setHTML = function (html) {
    this.element.innerHTML = '';
    this.element.appendChild(cleanFragment(html || ''));
    this.refreshPlaceholder();
  };
  Field.prototype.getHTML = function () {
    if (!hasContent(this.element)) return '';
    var copy = this.element.cloneNode(true);
    copy.querySelectorAll('.rtq-selected').forEach(function (node) {
      node.classList.remove('rtq-selected');
      if (!node.getAttribute('class')) node.removeAttribute('class');
    });
    return copy.innerHTML;
  };
  Field.prototype.setPlaceholderText = function (text) {
    this.element.setAttribute('data-placeholder', text || '');
    this.refreshPlaceholder();
  };
  Field.prototype.setPlaceholderColor = function (color) {
    if (/^#[0-9a-fA-F]{6}$/.test(color)) this.element.style.setProperty('--rtq-placeholder-color', color);
  };
  // Keeps a selection already inside the field; otherwise the caret goes to the end.
  Field.prototype.focus = function () {
    var selection = window.getSelection();
    var inside = selection.rangeCount > 0 && this.element.contains(selection.getRangeAt(0).startContainer);
    this.element.focus();
    if (!inside) {
      var range = document.createRange();
      range.selectNodeContents(this.element);
      range.collapse(false);
      selection.removeAllRanges();
      selection.addRange(range);
    }
  };
  Field.prototype.blur = function () { this.element.blur(); };
  Field.prototype.enableEditing = function () { this.element.setAttribute('contenteditable', 'true'); };
  Field.prototype.disableEditing = function () { this.element.setAttribute('contenteditable', 'false'); };
  Field.prototype.enableRightToLeftText = function (enabled) {
    this.element.setAttribute('dir', enabled ? 'rtl' : 'ltr');
  };
  Field.prototype.setMultiline = function (multiline) { this.multiline = !!multiline; };

  var fields = {};

  function fieldOf(node) {
    for (var element = node && (node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement); element;
         element = element.parentElement) {
      if (fields[element.id] && fields[element.id].element === element) return fields[element.id];
    }
    return null;
  }

  // --- Selection ---------------------------------------------------------------------------------

  var savedRange = null;
  var lastField = null;  // the field that last had the focus
  var tappedLink = null;

  function currentRange() {
    var selection = window.getSelection();
    if (selection.rangeCount > 0 && fieldOf(selection.getRangeAt(0).startContainer)) return selection.getRangeAt(0);
    return null;
  }

  // The range new content goes to: the selection in a field, else the end of the last focused field,
  // else the end of the answer.
  function insertionRange() {
    var range = currentRange() || savedRange;
    if (range && fieldOf(range.startContainer) && document.contains(range.startContainer)) return range;
    var field = lastField || fields[CONTENT_ID];
    var end = document.createRange();
    end.selectNodeContents(field.element);
    end.collapse(false);
    return end;
  }

  function insertNode(node) {
    var range = insertionRange();
    var field = fieldOf(range.startContainer);
    range.deleteContents();
    range.insertNode(node);
    var after = document.createRange();
    after.setStartAfter(node);
    after.collapse(true);
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(after);
    savedRange = after.cloneRange();
    if (field) {
      field.refreshPlaceholder();
      send('input', [item('id', field.element.id, true)].concat(caretItems()));
    }
  }

  function selectionStyles() {
    var styles = [];
    ['bold', 'italic', 'underline', 'strikeThrough'].forEach(function (command) {
      try {
        if (document.queryCommandState(command)) styles.push(command);
      } catch (e) { /* not supported here */ }
    });
    var range = currentRange();
    if (range) {
      var node = range.startContainer;
      var element = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
      var link = element && element.closest('a');
      if (link && fieldOf(link)) {
        styles.push('link:' + encodeURIComponent(link.getAttribute('href') || ''));
        styles.push('link-title:' + encodeURIComponent(link.textContent));
      }
    }
    var image = document.querySelector('.rtq-field img.rtq-selected');
    if (image) {
      styles.push('image:' + encodeURIComponent(image.getAttribute('src') || ''));
      styles.push('image-alt:' + encodeURIComponent(image.getAttribute('alt') || ''));
    }
    return styles;
  }

  var selectionReportQueued = false;
  document.addEventListener('selectionchange', function () {
    if (selectionReportQueued || !currentRange()) return;
    selectionReportQueued = true;
    setTimeout(function () {
      selectionReportQueued = false;
      if (!currentRange()) return;
      send('selection-changed', caretItems());
      send('selection-style', selectionStyles());
    }, 0);
  });

  function selectImage(image) {
    document.querySelectorAll('.rtq-field img.rtq-selected').forEach(function (node) {
      if (node !== image) node.classList.remove('rtq-selected');
    });
    if (image) image.classList.add('rtq-selected');
  }

  // --- Media -------------------------------------------------------------------------------------

  function mediaById(id) {
    var found = null;
    document.querySelectorAll(MEDIA_SELECTOR).forEach(function (node) {
      if (!found && node.getAttribute('data-rtq-media') === String(id)) found = node;
    });
    return found;
  }

  function imageMeta(image) {
    var link = image.closest('a');
    return JSON.stringify({
      align: image.getAttribute('align') || '',
      alt: image.getAttribute('alt') || '',
      attachment_id: image.getAttribute('data-attachment-id') || '',
      caption: '',
      captionClassName: '',
      captionId: '',
      classes: (image.getAttribute('class') || '').replace(/\brtq-selected\b/, '').trim(),
      height: image.getAttribute('height') || '',
      linkClassName: link ? link.getAttribute('class') || '' : '',
      linkRel: link ? link.getAttribute('rel') || '' : '',
      linkTargetBlank: !!(link && link.getAttribute('target') === '_blank'),
      linkUrl: link ? link.getAttribute('href') || '' : '',
      size: '',
      src: image.getAttribute('src') || '',
      title: image.getAttribute('title') || '',
      width: image.getAttribute('width') || '',
      naturalWidth: image.naturalWidth,
      naturalHeight: image.naturalHeight
    });
  }

  function reportRemovedMedia(mutations) {
    mutations.forEach(function (mutation) {
      Array.prototype.forEach.call(mutation.removedNodes, function (node) {
        if (node.nodeType !== Node.ELEMENT_NODE) return;
        var media = node.matches(MEDIA_SELECTOR) ? [node] : Array.prototype.slice.call(node.querySelectorAll(MEDIA_SELECTOR));
        media.forEach(function (element) {
          if (element.hasAttribute('data-rtq-replacing')) return;
          var id = element.getAttribute('data-rtq-media');
          if (!mediaById(id)) send('media-removed', [item('id', id)]);
        });
      });
    });
  }

  function videoElement(id, url, poster) {
    var video = document.createElement('video');
    video.setAttribute('data-rtq-media', id);
    video.setAttribute('id', id);
    video.setAttribute('controls', '');
    video.setAttribute('playsinline', '');
    video.setAttribute('preload', 'metadata');
    if (url) video.setAttribute('src', url);
    if (poster) video.setAttribute('poster', poster);
    return video;
  }

  function onClick(event) {
    var target = event.target;
    var field = fieldOf(target);
    if (!field) return;
    var link = target.closest('a');
    if (link && field.element.contains(link)) {
      event.preventDefault();
      tappedLink = link;
      send('link-tap', [item('url', link.getAttribute('href') || ''), item('title', link.textContent)]);
      return;
    }
    if (target.tagName === 'IMG' && !target.closest('.rtq-video')) {
      selectImage(target);
      send('image-tap', [item('id', target.getAttribute('data-rtq-media') || target.id || ''),
                         item('url', target.getAttribute('src') || ''), item('meta', imageMeta(target))]);
      send('selection-style', selectionStyles());
      return;
    }
    selectImage(null);
    var video = target.closest('.rtq-video, video');
    if (video) {
      var id = video.getAttribute('data-rtq-media') || '';
      var source = video.tagName === 'VIDEO' ? video.getAttribute('src') : video.getAttribute('data-rtq-url');
      send('video-tap', [item('id', id), item('url', source || '')]);
    }
  }

  function onFullscreenChange() {
    var element = document.fullscreenElement || document.webkitFullscreenElement;
    send(element ? 'video-fullscreen-started' : 'video-fullscreen-ended');
  }

  // --- The commands ------------------------------------------------------------------------------

  var RTQEditor = {
    getField: function (id) { return fields[id] || null; },

    refreshVisibleViewportSize: function () {
      var rest = Math.max(0, window.innerHeight - fields[CONTENT_ID].element.offsetTop - 20);
      document.documentElement.style.setProperty('--rtq-viewport-rest', rest + 'px');
    },

    backupRange: function () {
      var range = currentRange();
      if (range) savedRange = range.cloneRange();
    },

    restoreRange: function () {
      if (!savedRange || !document.contains(savedRange.startContainer)) return;
      var field = fieldOf(savedRange.startContainer);
      if (field && field.element.getAttribute('contenteditable') === 'true') field.element.focus();
      var selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(savedRange.cloneRange());
    },

    insertLocalImage_WithSize: function (id, url, width, height) {
      var image = document.createElement('img');
      image.setAttribute('data-rtq-media', id);
      image.setAttribute('id', id);
      image.setAttribute('src', url);
      if (/^\d+$/.test(String(width))) image.setAttribute('width', String(width));
      if (/^\d+$/.test(String(height))) image.setAttribute('height', String(height));
      insertNode(image);
    },

    removeImage: function (id) {
      var image = mediaById(id);
      if (image) image.remove();
    },

    insertInProgressVideoWithIDUsingPosterImage: function (id, poster) {
      var holder = document.createElement('span');
      holder.className = 'rtq-video';
      holder.setAttribute('data-rtq-media', id);
      holder.setAttribute('contenteditable', 'false');
      var image = document.createElement('img');
      image.setAttribute('src', poster);
      var bar = document.createElement('span');
      bar.className = 'rtq-progress';
      holder.appendChild(image);
      holder.appendChild(bar);
      insertNode(holder);
    },

    setProgressOnVideo: function (id, progress) {
      var holder = mediaById(id);
      var bar = holder && holder.querySelector('.rtq-progress');
      if (bar) bar.style.width = Math.max(0, Math.min(1, Number(progress) || 0)) * 100 + '%';
    },

    replaceLocalVideoWithRemoteVideo: function (id, url, poster, filmnest) {
      var holder = mediaById(id);
      if (!holder) return;
      var video = videoElement(id, url, poster);
      if (filmnest) video.setAttribute('data-filmnest', filmnest);
      holder.setAttribute('data-rtq-replacing', '');
      holder.replaceWith(video);
      send('video-replaced', [item('id', id)]);
      if (filmnest && !url) send('filmnest-info-request', [item('id', filmnest)]);
    },

    unmarkVideoUploadFailed: function (id) {
      var holder = mediaById(id);
      if (holder) holder.classList.remove('rtq-failed');
    },

    removeVideo: function (id) {
      var video = mediaById(id);
      if (video) video.remove();
    },

    setFilmnestLinks: function (filmnest, source, poster) {
      document.querySelectorAll('video[data-filmnest]').forEach(function (video) {
        if (video.getAttribute('data-filmnest') !== String(filmnest)) return;
        if (source) video.setAttribute('src', source);
        if (poster) video.setAttribute('poster', poster);
      });
    },

    insertLink: function (url, title) {
      var link = document.createElement('a');
      link.setAttribute('href', isScriptUrl(url) ? '' : url);
      link.textContent = title || url;
      insertNode(link);
    },

    updateLink: function (url, title) {
      var range = currentRange() || savedRange;
      var node = range && range.startContainer;
      var element = node && (node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement);
      var link = (element && element.closest('a')) || tappedLink;
      if (!link || !fieldOf(link)) return;
      link.setAttribute('href', isScriptUrl(url) ? '' : url);
      link.textContent = title || url;
      var field = fieldOf(link);
      send('input', [item('id', field.element.id, true)].concat(caretItems()));
    },

    unlink: function () {
      var range = currentRange() || savedRange;
      var node = range && range.startContainer;
      var element = node && (node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement);
      var link = (element && element.closest('a')) || tappedLink;
      if (!link || !fieldOf(link)) return;
      var field = fieldOf(link);
      while (link.firstChild) link.parentNode.insertBefore(link.firstChild, link);
      link.remove();
      tappedLink = null;
      send('input', [item('id', field.element.id, true)].concat(caretItems()));
    }
  };

  // `$(element).height()`: the element's height in points of the page, as a whole number.
  function $(element) {
    return {
      height: function () { return element ? Math.ceil(element.getBoundingClientRect().height) : 0; }
    };
  }

  Object.freeze(RTQEditor);
  window.RTQEditor = RTQEditor;
  window.$ = $;

  // --- Start -------------------------------------------------------------------------------------

  document.addEventListener('DOMContentLoaded', function () {
    [TITLE_ID, CONTENT_ID].forEach(function (id) {
      var element = document.getElementById(id);
      fields[id] = new Field(element);
      element.addEventListener('focus', function () { lastField = fields[id]; });
      new MutationObserver(reportRemovedMedia).observe(element, {childList: true, subtree: true});
      send('new-field', [item('id', id, true)]);
    });
    document.addEventListener('click', onClick, true);
    document.addEventListener('fullscreenchange', onFullscreenChange);
    document.addEventListener('webkitfullscreenchange', onFullscreenChange);
    RTQEditor.refreshVisibleViewportSize();
    send('dom-loaded');
  });
})();
