// The page side of a Larkspur window: applies the edit streams sent by the program and sends
// the events it listens for back. Content reaches the page only through DOM calls (elements,
// text nodes, attributes, the four form properties), never as markup.
(() => {
  'use strict';

  const BODY = 1;
  const PROPERTIES = new Set(['value', 'checked', 'selected', 'disabled']);
  const nodes = new Map([[BODY, document.body]]);
  const ids = new WeakMap([[document.body, BODY]]);

  const node = (id) => {
    const found = nodes.get(id);
    if (found === undefined) throw new Error(`no node ${id}`);
    return found;
  };

  const remember = (id, created) => {
    nodes.set(id, created);
    ids.set(created, id);
  };

  // A removed subtree's ids are never used again.
  const forget = (root) => {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_ALL);
    for (let current = root; current !== null; current = walker.nextNode()) {
      const id = ids.get(current);
      if (id !== undefined) nodes.delete(id);
    }
  };

  const send = (message) => {
    window.webkit.messageHandlers.larkspur.postMessage(JSON.stringify(message));
  };

  const listen = (id, target, name) => {
    target.addEventListener(name, (event) => {
      const source = event.target;
      send({
        id,
        event: name,
        value: source && typeof source.value === 'string' ? source.value : '',
        key: typeof event.key === 'string' ? event.key : '',
      });
    });
  };

  // A select's value can only be set once its options are in it; the program may set it
  // before inserting them, so selects get their value again at the end of the batch.
  let selectValues = [];

  const setProperty = (target, name, value) => {
    if (!PROPERTIES.has(name)) throw new Error(`not a form property: ${name}`);
    // Writing an unchanged value would move the caret of a field being typed in.
    if (target[name] !== value) target[name] = value;
    if (name === 'value' && target instanceof HTMLSelectElement) selectValues.push([target, value]);
  };

  // The ops of the edit stream (platform/ui/EDIT_STREAM.md).
  const CLOSE = 0, ELEMENT = 1, TEXT = 2, LISTEN = 3, PROPERTY = 4, PLACE = 5, SET_ATTRIBUTE = 6,
    REMOVE_ATTRIBUTE = 7, SET_TEXT = 8, SET_PROPERTY = 9, LISTEN_ON = 10, REMOVE = 11;

  // Applies one edit stream: [first id, op, operands..., op, operands..., ...], given as its
  // JSON text (the engine's JSON parser reads a large array many times faster than its script
  // parser reads the same array as code). Every op reads all its operands before it touches
  // the page, so a failing op leaves the rest readable.
  const apply = (text) => {
    const stream = JSON.parse(text);
    selectValues = [];
    let next = stream[0];
    let at = 1;
    const texts = [];
    // A text of the table: written out at its first use in the stream, then by its number.
    const shared = () => {
      const token = stream[at++];
      if (typeof token === 'number') return texts[token];
      texts.push(token);
      return token;
    };
    const value = (name) => (name === 'class' ? shared() : stream[at++]);
    // Open places and elements: where created nodes go. An element is built while open and
    // goes into its place when it is closed, with its whole subtree.
    const open = [];
    const put = (created) => {
      const into = open[open.length - 1];
      into.parent.insertBefore(created, into.before);
    };
    const openElement = () => open[open.length - 1].element;
    const attempt = (op, action) => {
      try {
        action();
      } catch (error) {
        console.error(`larkspur: edit ${op} failed: ${error.message}`);
      }
    };
    while (at < stream.length) {
      const op = stream[at++];
      switch (op) {
        case CLOSE: {
          const closed = open.pop();
          if (closed.element !== null) attempt(op, () => put(closed.element));
          break;
        }
        case ELEMENT: {
          const tag = shared();
          const id = next++;
          const count = stream[at++];
          const element = document.createElement(tag);
          remember(id, element);
          for (let i = 0; i < count; ++i) {
            const name = shared();
            const text = value(name);
            attempt(op, () => element.setAttribute(name, text));
          }
          open.push({ element, id, parent: element, before: null });
          break;
        }
        case TEXT: {
          const created = document.createTextNode(stream[at++]);
          remember(next++, created);
          attempt(op, () => put(created));
          break;
        }
        case LISTEN: {
          const name = shared();
          const top = open[open.length - 1];
          attempt(op, () => listen(top.id, top.element, name));
          break;
        }
        case PROPERTY: {
          const name = shared();
          const given = stream[at++];
          attempt(op, () => setProperty(openElement(), name, given));
          break;
        }
        case PLACE: {
          const parent = stream[at++];
          const before = stream[at++];
          const place = { element: null, id: 0, parent: null, before: null };
          open.push(place);
          attempt(op, () => {
            place.parent = node(parent);
            place.before = before ? node(before) : null;
          });
          break;
        }
        case SET_ATTRIBUTE: {
          const id = stream[at++];
          const name = shared();
          const text = value(name);
          attempt(op, () => node(id).setAttribute(name, text));
          break;
        }
        case REMOVE_ATTRIBUTE: {
          const id = stream[at++];
          const name = shared();
          attempt(op, () => node(id).removeAttribute(name));
          break;
        }
        case SET_TEXT: {
          const id = stream[at++];
          const text = stream[at++];
          attempt(op, () => { node(id).data = text; });
          break;
        }
        case SET_PROPERTY: {
          const id = stream[at++];
          const name = shared();
          const given = stream[at++];
          attempt(op, () => setProperty(node(id), name, given));
          break;
        }
        case LISTEN_ON: {
          const id = stream[at++];
          const name = shared();
          attempt(op, () => listen(id, node(id), name));
          break;
        }
        case REMOVE: {
          const id = stream[at++];
          attempt(op, () => {
            const target = node(id);
            target.remove();
            forget(target);
          });
          break;
        }
        default:
          // The rest cannot be read without knowing this op.
          console.error(`larkspur: unknown edit ${op}`);
          at = stream.length;
      }
    }
    for (const [select, given] of selectValues) select.value = given;
    selectValues = [];
  };

  Object.defineProperty(window, 'larkspur', { value: Object.freeze({ apply }) });
})();
