// The side menu's extra entries. The list is built into the UI; the router
// reloads it before every navigation.
import { defineStore } from 'pinia';

export interface MenuEntry {
  menuId: number;
  menuName?: string;
  title: string;
  icon: string;
  path: string;
  menuType: 'M' | 'C';
  component?: string;
  sort?: number;
  visible: string;
  parentId?: number;
  permission?: string;
  children?: MenuEntry[];
}

function builtInMenu(): MenuEntry[] {
  return [
    {
      menuId: 200,
      menuName: 'Gen',
      title: '数据库连接管理',
      icon: 'icon-apps',
      path: '/admin',
      menuType: 'C',
      component: '/sys-db/index',
      sort: 1,
      visible: '0',
      parentId: 0,
      permission: '',
      children: [],
    },
  ];
}

export const usePermissonStore = defineStore('permisson', {
  state: () => ({ menuList: [] as MenuEntry[] }),
  actions: {
    setMenuList(list: MenuEntry[]) {
      this.menuList = list;
    },
    async getMenuRole() {
      this.setMenuList(builtInMenu());
    },
  },
});
