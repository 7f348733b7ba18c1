// Generated from the native records' field tables (native/src/database/records.h) by
// native/tools/command_table_ts.cpp: do not edit. After a change of a table, write it again with
// `cmake --build build --target command-table`; the native test record_types_generated fails as
// long as this file and the tables differ.
//
// The records as the native commands send them: keys equal to the note store's column names,
// absent optional values as null, timestamps as RFC 3339 text in UTC.

export interface Workspace {
  id: string;
  /** The display name. */
  name: string;
  /** Icon text chosen by the page. */
  icon: string | null;
  /** The parent workspace's id; nothing checks that it names one. */
  parent_id: string | null;
  /** Ordering key among siblings. */
  position: number;
  created_at: string;
  updated_at: string;
}

export interface Page {
  id: string;
  title: string;
  /**
   * The editor document as compact JSON text, kept verbatim; null until the page is first edited.
   */
  content: string | null;
  /** The workspace that holds the page; the store refuses an id that names no workspace. */
  workspace_id: string | null;
  /** The parent page's id; nothing checks that it names one. */
  parent_page_id: string | null;
  /** Ordering key among siblings. */
  position: number;
  created_at: string;
  updated_at: string;
}

export interface Todo {
  id: string;
  title: string;
  completed: boolean;
  /** Ordering key. */
  position: number;
  /**
   * A calendar date, year-month-day, as the page writes it (stored verbatim); null when the to-do
   * has none.
   */
  due_date: string | null;
  /** The tags in their order; stored joined with ",". */
  tags: string[];
  created_at: string;
  updated_at: string;
}

export interface Attachment {
  id: string;
  /** The page that the file belongs to; the store refuses an id that names no page. */
  page_id: string;
  /** The file's name as the page gave it. */
  filename: string;
  /** The stored file's full path. */
  filepath: string;
  /** The media type as the page gave it. */
  mimetype: string | null;
  /** The file's length in bytes. */
  size: number;
  created_at: string;
}

export interface Setting {
  key: string;
  value: string;
}
