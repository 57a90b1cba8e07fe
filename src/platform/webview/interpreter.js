// The page side of a Larkspur window: applies batches of edits sent by the program and sends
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

  const operations = {
    create_element: (e) => remember(e.id, document.createElement(e.tag)),
    create_text: (e) => remember(e.id, document.createTextNode(e.text)),
    set_attribute: (e) => node(e.id).setAttribute(e.name, e.value),
    remove_attribute: (e) => node(e.id).removeAttribute(e.name),
    set_text: (e) => { node(e.id).data = e.text; },
    set_property: (e) => {
      if (!PROPERTIES.has(e.name)) throw new Error(`not a form property: ${e.name}`);
      const target = node(e.id);
      // Writing an unchanged value would move the caret of a field being typed in.
      if (target[e.name] !== e.value) target[e.name] = e.value;
      if (e.name === 'value' && target instanceof HTMLSelectElement) selectValues.push([target, e.value]);
    },
    insert: (e) => {
      const before = e.before ? node(e.before) : null;
      node(e.parent).insertBefore(node(e.id), before);
    },
    remove: (e) => {
      const target = node(e.id);
      target.remove();
      forget(target);
    },
    listen: (e) => listen(e.id, node(e.id), e.event),
  };

  const apply = (batch) => {
    selectValues = [];
    for (const edit of batch) {
      const operation = operations[edit.op];
      try {
        if (operation === undefined) throw new Error(`unknown edit ${edit.op}`);
        operation(edit);
      } catch (error) {
        console.error(`larkspur: ${edit.op} failed: ${error.message}`);
      }
    }
    for (const [select, value] of selectValues) select.value = value;
    selectValues = [];
  };

  Object.defineProperty(window, 'larkspur', { value: Object.freeze({ apply }) });
})();
