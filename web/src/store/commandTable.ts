// Generated from the native command table (native/src/commands/dispatch.cpp) by
// native/tools/command_table_ts.cpp: do not edit. After a change of the table, write it again
// with `cmake --build build --target command-table`; the native test command_table_generated
// fails as long as this file and the table differ.
//
// Per command: the arguments the page sends (not the note store and the application handle,
// which the shell injects; an optional one may be absent, undefined or null) and the result
// that the call's promise resolves with.
import type { Attachment, Page, Setting, Todo, Workspace } from "./types";

export interface CommandTable {
  create_workspace: {
    args: {
      name: string;
      icon?: string | null;
      parentId?: string | null;
    };
    result: Workspace;
  };
  get_workspaces: {
    args: Record<string, never>;
    result: Workspace[];
  };
  update_workspace: {
    args: {
      id: string;
      name: string;
      icon?: string | null;
      parentId?: string | null;
      position: number;
    };
    result: null;
  };
  delete_workspace: {
    args: {
      id: string;
    };
    result: null;
  };
  create_page: {
    args: {
      title: string;
      content?: string | null;
      workspaceId?: string | null;
      parentPageId?: string | null;
    };
    result: Page;
  };
  get_pages: {
    args: {
      workspaceId?: string | null;
    };
    result: Page[];
  };
  get_page: {
    args: {
      id: string;
    };
    result: Page | null;
  };
  update_page: {
    args: {
      id: string;
      title: string;
      content?: string | null;
      workspaceId?: string | null;
      parentPageId?: string | null;
      position: number;
    };
    result: null;
  };
  delete_page: {
    args: {
      id: string;
    };
    result: null;
  };
  search_pages: {
    args: {
      query: string;
    };
    result: Page[];
  };
  save_attachment: {
    args: {
      pageId: string;
      filename: string;
      data: number[];
      mimetype?: string | null;
    };
    result: Attachment;
  };
  get_attachments: {
    args: {
      pageId: string;
    };
    result: Attachment[];
  };
  delete_attachment: {
    args: {
      id: string;
    };
    result: null;
  };
  read_attachment: {
    args: {
      filepath: string;
    };
    result: number[];
  };
  get_setting: {
    args: {
      key: string;
    };
    result: string | null;
  };
  set_setting: {
    args: {
      key: string;
      value: string;
    };
    result: null;
  };
  get_all_settings: {
    args: Record<string, never>;
    result: Setting[];
  };
  set_backup_dir: {
    args: {
      backupDir: string;
    };
    result: null;
  };
  get_backup_dir: {
    args: Record<string, never>;
    result: string | null;
  };
  perform_backup: {
    args: {
      backupDir: string;
    };
    result: string;
  };
  get_app_data_dir: {
    args: Record<string, never>;
    result: string;
  };
  get_app_version: {
    args: Record<string, never>;
    result: string;
  };
  create_todo: {
    args: {
      title: string;
      dueDate?: string | null;
      tags?: string[] | null;
    };
    result: Todo;
  };
  get_todos: {
    args: Record<string, never>;
    result: Todo[];
  };
  update_todo: {
    args: {
      id: string;
      title: string;
      completed: boolean;
      position: number;
      dueDate?: string | null;
      tags?: string[] | null;
    };
    result: null;
  };
  delete_todo: {
    args: {
      id: string;
    };
    result: null;
  };
}
