// The route table: one frame route holding every page. An address that names
// no page shows the not-found page in the frame.
import type { RouteRecordRaw } from 'vue-router';

const Layout = () => import('@/layout/index.vue');
const SysDb = () => import('@/views/sys-db/index.vue');
const NotFound = () => import('@/views/error-page/404.vue');

export const routes: RouteRecordRaw[] = [
  {
    path: '/',
    name: '/',
    component: Layout,
    redirect: 'admin',
    children: [
      { path: '/welcome', name: 'welcome', component: SysDb, meta: { title: '首页' } },
      { path: '/admin', name: 'admin', component: SysDb, meta: { title: '数据库连接管理' } },
      { path: '/profile', name: 'profile', component: () => import('@/views/profile/index.vue'), meta: { title: '送一杯咖啡' } },
      { path: '/gen/gen', name: 'gen', component: () => import('@/views/gen/index.vue'), meta: { title: '文档生成' } },
      // The edit dialog of the workspace, closed: the frame with an empty content area.
      {
        path: '/gen/editTable',
        name: 'editTable',
        component: () => import('@/views/gen/components/EditTable.vue'),
        meta: { title: '内容编辑' },
      },
      { path: '/403', name: '403', component: () => import('@/views/error-page/403.vue'), meta: { title: '找不到页面' } },
      { path: '/404', name: '404', component: NotFound, meta: { title: '找不到页面' } },
      { path: '/500', name: '500', component: () => import('@/views/error-page/500.vue'), meta: { title: '找不到页面' } },
      { path: '/:unknown(.*)*', name: 'notFound', component: NotFound, meta: { title: '找不到页面' } },
    ],
  },
];
